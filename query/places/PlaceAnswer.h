// The UTF-8 text of a JSON answer, handed to the host.
#pragma once
#include <cstdint>

class CMyJsonObj;

namespace nkquery {
// The object's compact UTF-8 text for nkFreeMem; *length (when given) receives its length with
// the NUL. The object is deleted when deleteObject is set. NULL object: NULL and length 0.
char* JsonToUtf8Text(CMyJsonObj* object, uint32_t* length, bool deleteObject);
}  // namespace nkquery
