// Parsing a UTF-8 JSON request of the attribute updates.
#pragma once
#include "common/Failure.h"

namespace nkquery {
// False for NULL, text that is no JSON, or JSON that is no object.
bool ParseRequestObject(const char* utf8, Json& out);
}  // namespace nkquery
