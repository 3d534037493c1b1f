// Export shims of the login and the JWT check.
#include "nkframe/Login.h"
#include "nkframe/Access.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_access.h"

using nkframe::AnsiArg;
using nkframe::Guarded;
using nkframe::GuardedVoid;

namespace {
void Clear(bool* flag) {
  if (flag != nullptr) *flag = false;
}
}  // namespace

char* nkLoginA(const char* accessToken, uint32_t* outLen, bool* found, char* cookieBuf,
               int* cookieSize) {
  Clear(found);
  return Guarded("nkLoginA", static_cast<char*>(nullptr),
                 [&] { return nkframe::Login(accessToken, outLen, found, cookieBuf, cookieSize); });
}

char* nkLoginW(const NkWChar* accessToken, uint32_t* outLen, bool* found, char* cookieBuf,
               int* cookieSize) {
  Clear(found);
  return Guarded("nkLoginW", static_cast<char*>(nullptr), [&] {
    return nkLoginA(AnsiArg(accessToken), outLen, found, cookieBuf, cookieSize);
  });
}

char* nkGetJWTAccessTokenPayload(const char* jwt) {
  return Guarded("nkGetJWTAccessTokenPayload", static_cast<char*>(nullptr),
                 [&] { return nkframe::GetJwtPayload(jwt); });
}

void nkDSAccessPermissionByJWTTokenA(const char* jwt, const char* dataSource, bool* canRead,
                                     bool* canWrite) {
  Clear(canRead);
  Clear(canWrite);
  GuardedVoid("nkDSAccessPermissionByJWTTokenA",
              [&] { nkframe::DSAccessPermissionByJwt(jwt, dataSource, canRead, canWrite); });
}

void nkDSAccessPermissionByJWTTokenW(const NkWChar* jwt, const NkWChar* dataSource, bool* canRead,
                                     bool* canWrite) {
  Clear(canRead);
  Clear(canWrite);
  GuardedVoid("nkDSAccessPermissionByJWTTokenW", [&] {
    nkDSAccessPermissionByJWTTokenA(AnsiArg(jwt), AnsiArg(dataSource), canRead, canWrite);
  });
}
