// JSON answers as UTF-8 texts for the host.
#include <cstring>

#include "nkfcu/NkJson.h"
#include "places/PlaceAnswer.h"

namespace nkquery {

// Turns a JSON object into a text the host frees; the object, when it is to be deleted, goes even
// if the conversion throws.
char* JsonToUtf8Text(CMyJsonObj* object, uint32_t* length, bool deleteObject) {
  if (object == nullptr) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  char* text = nullptr;
  try {
    text = object->CreateUTF8Json(true);
  } catch (...) {
    if (deleteObject) delete object;
    throw;
  }
  // The NUL is counted, so "{}" reports 3.
  if (length != nullptr) *length = static_cast<uint32_t>(std::strlen(text) + 1);
  if (deleteObject) delete object;
  return text;
}

}  // namespace nkquery
