// An object key "<class type>_<object name>": split at the first "_" of the UTF-16 text (so a
// double-byte character is never cut), each part 1 to 32 bytes in the ANSI code page.
#pragma once
#include "nkfcu/NkString.h"

namespace nkquery {
struct ObjectKey {
  CNkString classType, objectName;
};
// False for NULL, a key without "_" or a part outside 1..32 ANSI bytes.
bool SplitObjectKey(const char* ansiKey, ObjectKey& out);
}  // namespace nkquery
