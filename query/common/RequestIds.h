// Ids read from a JSON request: numbers truncated toward zero.
#pragma once
#include <cstdint>
#include <optional>

#include "common/Failure.h"

namespace nkquery {
// The truncated number, kept in 64 bits so that an id outside 32 bits can be told apart; empty
// for anything that is not a finite number.
std::optional<int64_t> TruncatedNumber(const Json* value);
inline bool FitsInt32(int64_t v) {
  return v >= INT32_MIN && v <= INT32_MAX;
}
// The member of an object, or NULL.
const Json* MemberOf(const Json& object, const char* key);
}  // namespace nkquery
