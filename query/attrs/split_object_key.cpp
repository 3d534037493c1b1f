// Splitting an object key.
#include "attrs/ObjectKey.h"

namespace nkquery {
namespace {
// Cuts an object key into class type and object name and accepts it only when both parts fit the
// byte limits.
constexpr size_t kMaxPartBytes = 32;

bool PartFits(const CNkString& part) {
  const size_t bytes = part.ToAnsi().size();
  return bytes >= 1 && bytes <= kMaxPartBytes;
}
}  // namespace

bool SplitObjectKey(const char* ansiKey, ObjectKey& out) {
  if (ansiKey == nullptr) return false;
  const CNkString key = CNkString::FromAnsi(ansiKey);
  const int at = key.Find(u'_');
  if (at < 0) return false;
  // "a_b_c" gives "a" and "b_c", and "_b" is refused for its empty first part.
  out.classType = key.Left(at);
  out.objectName = key.Mid(at + 1);
  return PartFits(out.classType) && PartFits(out.objectName);
}
}  // namespace nkquery
