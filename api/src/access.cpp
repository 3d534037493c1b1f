// Export shims of users, access tokens and data-source rights.
#include "nkframe/Access.h"
#include "ExportShim.h"
#include "norka/nk_access.h"

using namespace nkapi;

// Hands the token to nkframe and returns its answer unchanged. Cleared(found) is evaluated while
// the arguments of Shim are formed, before the body runs, so a non-NULL found already reads false
// if the body throws and the answer becomes NULL. The step answers true for a NULL found as well,
// so it never stops the export.
char* nkUserListA(const char* accessToken, uint32_t* outLen, bool* found) {
  return Shim("nkUserListA", kNoText, Cleared(found),
              [&] { return nkframe::UserList(accessToken, outLen, found); });
}

char* nkUserListW(const NkWChar* accessToken, uint32_t* outLen, bool* found) {
  // The clearing here matters although nkUserListA clears found again: narrowing the token happens
  // first, and if that throws, the A form is never reached.
  return Shim("nkUserListW", kNoText, Cleared(found),
              [&] { return nkUserListA(AnsiArg(accessToken), outLen, found); });
}

// outLen has no entry step. It reaches nkframe as the caller passed it, so after an exception it
// can still hold its old value; test the answer for NULL before reading the length.
char* nkUserInfoA(const char* accessToken, uint32_t* outLen, bool* found) {
  return Shim("nkUserInfoA", kNoText, Cleared(found),
              [&] { return nkframe::UserInfo(accessToken, outLen, found); });
}

char* nkUserInfoW(const NkWChar* accessToken, uint32_t* outLen, bool* found) {
  return Shim("nkUserInfoW", kNoText, Cleared(found),
              [&] { return nkUserInfoA(AnsiArg(accessToken), outLen, found); });
}

char* nkDSAccessPermissionA(const char* accessToken, const char* dataSource, uint32_t* outLen,
                            bool* found) {
  return Shim("nkDSAccessPermissionA", kNoText, Cleared(found),
              [&] { return nkframe::DSAccessPermission(accessToken, dataSource, outLen, found); });
}

char* nkDSAccessPermissionW(const NkWChar* accessToken, const NkWChar* dataSource, uint32_t* outLen,
                            bool* found) {
  return Shim("nkDSAccessPermissionW", kNoText, Cleared(found), [&] {
    // Both narrowed texts are temporaries that last until this return expression is complete,
    // which covers the whole A call but nothing after it.
    return nkDSAccessPermissionA(AnsiArg(accessToken), AnsiArg(dataSource), outLen, found);
  });
}

char* nkAddAccessTokenA(const char* accessToken, const char* newToken, const char* userName,
                        bool isAdmin, const char* expiry, uint32_t* outLen, bool* found) {
  return Shim("nkAddAccessTokenA", kNoText, Cleared(found), [&] {
    // The neighbouring texts share one type, so swapping two of them would still compile; keep the
    // order in step with the parameter list.
    return nkframe::AddAccessToken(accessToken, newToken, userName, isAdmin, expiry, outLen, found);
  });
}

char* nkAddAccessTokenW(const NkWChar* accessToken, const NkWChar* newToken,
                        const NkWChar* userName, bool isAdmin, const NkWChar* expiry,
                        uint32_t* outLen, bool* found) {
  return Shim("nkAddAccessTokenW", kNoText, Cleared(found), [&] {
    // Only the texts are narrowed; isAdmin passes through as it is. If any one conversion throws,
    // nothing has been added yet, because all arguments are built before the call.
    return nkAddAccessTokenA(AnsiArg(accessToken), AnsiArg(newToken), AnsiArg(userName), isAdmin,
                             AnsiArg(expiry), outLen, found);
  });
}

char* nkModiAccessTokenA(const char* accessToken, const char* newToken, const char* userName,
                         bool isAdmin, const char* expiry, uint32_t* outLen, bool* found) {
  return Shim("nkModiAccessTokenA", kNoText, Cleared(found), [&] {
    // ModiAccessToken takes the same arguments as AddAccessToken, so a shim copied with the wrong
    // call would compile unnoticed.
    return nkframe::ModiAccessToken(accessToken, newToken, userName, isAdmin, expiry, outLen,
                                    found);
  });
}

char* nkModiAccessTokenW(const NkWChar* accessToken, const NkWChar* newToken,
                         const NkWChar* userName, bool isAdmin, const NkWChar* expiry,
                         uint32_t* outLen, bool* found) {
  return Shim("nkModiAccessTokenW", kNoText, Cleared(found), [&] {
    return nkModiAccessTokenA(AnsiArg(accessToken), AnsiArg(newToken), AnsiArg(userName), isAdmin,
                              AnsiArg(expiry), outLen, found);
  });
}

char* nkChangeAccessTokenA(const char* accessToken, const char* newValue, uint32_t* outLen,
                           bool* found) {
  return Shim("nkChangeAccessTokenA", kNoText, Cleared(found),
              [&] { return nkframe::ChangeAccessToken(accessToken, newValue, outLen, found); });
}

char* nkChangeAccessTokenW(const NkWChar* accessToken, const NkWChar* newValue, uint32_t* outLen,
                           bool* found) {
  return Shim("nkChangeAccessTokenW", kNoText, Cleared(found), [&] {
    return nkChangeAccessTokenA(AnsiArg(accessToken), AnsiArg(newValue), outLen, found);
  });
}

// There is no out-parameter, hence no entry step. The failure value also fixes the return type as
// bool. A true can mean either that nkframe said so or that the call threw; only false is a
// definite answer.
bool nkUsingSecurityCheck(void) {
  // A failure must not read as "security off".
  return Shim("nkUsingSecurityCheck", true, [] { return nkframe::UsingSecurityCheck(); });
}
