// The error codes of the place search beyond the shared ones of nkframe/ErrorCodes.h.
#pragma once

namespace nkquery {
inline constexpr int kErrModule = 9;     // the database module or one of its entry points
inline constexpr int kErrDatabase = 13;  // no session, or the query failed
}  // namespace nkquery
