// Reading ids from requests.
#include <cmath>

#include "common/RequestIds.h"

namespace nkquery {

// Unsigned values above INT64_MAX are clamped; other integers pass unchanged.
std::optional<int64_t> TruncatedNumber(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const uint64_t v = value->get<uint64_t>();
    return v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  // Truncation goes towards zero, so 7.9 gives 7 and -7.9 gives -7.
  const double t = std::trunc(value->get<double>());
  if (!std::isfinite(t)) return std::nullopt;
  // INT64_MAX is about 9.223e18; stopping at 9.2e18 keeps the cast below in range, as an
  // out-of-range cast from double is undefined.
  if (t >= 9.2e18) return INT64_MAX;
  if (t <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(t);
}

const Json* MemberOf(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto at = object.find(key);
  return at == object.end() ? nullptr : &*at;
}
}  // namespace nkquery
