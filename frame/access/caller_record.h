// The store's record of the calling token, shared by the access exports.
#pragma once
#include "nkframe/Login.h"

namespace nkframe {
// The record of an ANSI token (NULL passed as NULL); sets *found when given.
CNkRef<CNkAccessToken> CallerRecord(const char* accessToken, bool* found);
}  // namespace nkframe
