// Export shims of users, access tokens and data-source rights.
#include "nkframe/Access.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_access.h"

using nkframe::AnsiArg;
using nkframe::Guarded;

namespace {
void Clear(bool* flag) {
  if (flag != nullptr) *flag = false;
}
constexpr char* kNoAnswer = nullptr;
}  // namespace

char* nkUserListA(const char* accessToken, uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkUserListA", kNoAnswer,
                 [&] { return nkframe::UserList(accessToken, outLen, found); });
}

char* nkUserListW(const NkWChar* accessToken, uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkUserListW", kNoAnswer,
                 [&] { return nkUserListA(AnsiArg(accessToken), outLen, found); });
}

char* nkUserInfoA(const char* accessToken, uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkUserInfoA", kNoAnswer,
                 [&] { return nkframe::UserInfo(accessToken, outLen, found); });
}

char* nkUserInfoW(const NkWChar* accessToken, uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkUserInfoW", kNoAnswer,
                 [&] { return nkUserInfoA(AnsiArg(accessToken), outLen, found); });
}

char* nkDSAccessPermissionA(const char* accessToken, const char* dataSource, uint32_t* outLen,
                            bool* found) {
  Clear(found);
  return Guarded("nkDSAccessPermissionA", kNoAnswer, [&] {
    return nkframe::DSAccessPermission(accessToken, dataSource, outLen, found);
  });
}

char* nkDSAccessPermissionW(const NkWChar* accessToken, const NkWChar* dataSource, uint32_t* outLen,
                            bool* found) {
  Clear(found);
  return Guarded("nkDSAccessPermissionW", kNoAnswer, [&] {
    return nkDSAccessPermissionA(AnsiArg(accessToken), AnsiArg(dataSource), outLen, found);
  });
}

char* nkAddAccessTokenA(const char* accessToken, const char* newToken, const char* userName,
                        bool isAdmin, const char* expiry, uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkAddAccessTokenA", kNoAnswer, [&] {
    return nkframe::AddAccessToken(accessToken, newToken, userName, isAdmin, expiry, outLen, found);
  });
}

char* nkAddAccessTokenW(const NkWChar* accessToken, const NkWChar* newToken,
                        const NkWChar* userName, bool isAdmin, const NkWChar* expiry,
                        uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkAddAccessTokenW", kNoAnswer, [&] {
    return nkAddAccessTokenA(AnsiArg(accessToken), AnsiArg(newToken), AnsiArg(userName), isAdmin,
                             AnsiArg(expiry), outLen, found);
  });
}

char* nkModiAccessTokenA(const char* accessToken, const char* newToken, const char* userName,
                         bool isAdmin, const char* expiry, uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkModiAccessTokenA", kNoAnswer, [&] {
    return nkframe::ModiAccessToken(accessToken, newToken, userName, isAdmin, expiry, outLen,
                                    found);
  });
}

char* nkModiAccessTokenW(const NkWChar* accessToken, const NkWChar* newToken,
                         const NkWChar* userName, bool isAdmin, const NkWChar* expiry,
                         uint32_t* outLen, bool* found) {
  Clear(found);
  return Guarded("nkModiAccessTokenW", kNoAnswer, [&] {
    return nkModiAccessTokenA(AnsiArg(accessToken), AnsiArg(newToken), AnsiArg(userName), isAdmin,
                              AnsiArg(expiry), outLen, found);
  });
}

char* nkChangeAccessTokenA(const char* accessToken, const char* newValue, uint32_t* outLen,
                           bool* found) {
  Clear(found);
  return Guarded("nkChangeAccessTokenA", kNoAnswer,
                 [&] { return nkframe::ChangeAccessToken(accessToken, newValue, outLen, found); });
}

char* nkChangeAccessTokenW(const NkWChar* accessToken, const NkWChar* newValue, uint32_t* outLen,
                           bool* found) {
  Clear(found);
  return Guarded("nkChangeAccessTokenW", kNoAnswer, [&] {
    return nkChangeAccessTokenA(AnsiArg(accessToken), AnsiArg(newValue), outLen, found);
  });
}

bool nkUsingSecurityCheck(void) {
  // A failure must not read as "security off".
  return Guarded("nkUsingSecurityCheck", true, [] { return nkframe::UsingSecurityCheck(); });
}
