// Export shims of the login and the JWT check.
#include "nkframe/Login.h"
#include "ExportShim.h"
#include "nkframe/Access.h"
#include "norka/nk_access.h"

using namespace nkapi;

// Forwards the login, the JWT payload reading and the access check by JWT to nkframe. The W forms
// convert their text and call the A forms, and both repeat the Cleared conditions, so the output
// flags are dealt with before any conversion starts.
char* nkLoginA(const char* accessToken, uint32_t* outLen, bool* found, char* cookieBuf,
               int* cookieSize) {
  return Shim("nkLoginA", kNoText, Cleared(found),
              [&] { return nkframe::Login(accessToken, outLen, found, cookieBuf, cookieSize); });
}

char* nkLoginW(const NkWChar* accessToken, uint32_t* outLen, bool* found, char* cookieBuf,
               int* cookieSize) {
  // Cleared(found) is evaluated as an argument, before Shim can run the lambda that converts the
  // token. The A form then does it a second time, which changes nothing.
  return Shim("nkLoginW", kNoText, Cleared(found),
              [&] { return nkLoginA(AnsiArg(accessToken), outLen, found, cookieBuf, cookieSize); });
}

char* nkGetJWTAccessTokenPayload(const char* jwt) {
  return Shim("nkGetJWTAccessTokenPayload", kNoText, [&] { return nkframe::GetJwtPayload(jwt); });
}

void nkDSAccessPermissionByJWTTokenA(const char* jwt, const char* dataSource, bool* canRead,
                                     bool* canWrite) {
  // Because && stops at the first false, Cleared(canWrite) runs only if Cleared(canRead) held.
  ShimVoid("nkDSAccessPermissionByJWTTokenA", Cleared(canRead) && Cleared(canWrite),
           [&] { nkframe::DSAccessPermissionByJwt(jwt, dataSource, canRead, canWrite); });
}

void nkDSAccessPermissionByJWTTokenW(const NkWChar* jwt, const NkWChar* dataSource, bool* canRead,
                                     bool* canWrite) {
  ShimVoid("nkDSAccessPermissionByJWTTokenW", Cleared(canRead) && Cleared(canWrite), [&] {
    nkDSAccessPermissionByJWTTokenA(AnsiArg(jwt), AnsiArg(dataSource), canRead, canWrite);
  });
}
