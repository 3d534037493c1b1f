// The request parser: the foundation's strict reader.
#include <string>

#include "common/ParseRequest.h"
#include "nkfcu/NkJson.h"

namespace nkquery {

bool ParseRequestObject(const char* utf8, Json& out) {
  if (utf8 == nullptr) return false;
  std::string error;
  return NkParseJson(utf8, out, error) && out.is_object();
}
}  // namespace nkquery
