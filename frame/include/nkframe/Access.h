// Users, access tokens and data-source rights, answered from the core's registry as UTF-8 JSON.
// Each *found tells whether the caller's token has a record in the store; outLen receives the
// answer's length with its NUL. Both may be NULL. Texts are ANSI; NULL is passed on as NULL.
#pragma once
#include <cstdint>

namespace nkframe {
// Every user of the store, newest first; only for an administrator whose record has not expired.
char* UserList(const char* accessToken, uint32_t* outLen, bool* found);
// The caller's own user object beside "Error".
char* UserInfo(const char* accessToken, uint32_t* outLen, bool* found);
// "read" and "write" of the token on a data source, as the data source decides.
char* DSAccessPermission(const char* accessToken, const char* dataSource, uint32_t* outLen,
                         bool* found);
// The store's own rules decide; its refusal comes back as its error JSON.
char* AddAccessToken(const char* accessToken, const char* newToken, const char* userName,
                     bool isAdmin, const char* expiry, uint32_t* outLen, bool* found);
char* ModiAccessToken(const char* accessToken, const char* newToken, const char* userName,
                      bool isAdmin, const char* expiry, uint32_t* outLen, bool* found);
char* ChangeAccessToken(const char* accessToken, const char* newValue, uint32_t* outLen,
                        bool* found);
// The rights a JWT gives on a data source; both false unless the JWT is valid (no JWT at all:
// the data source's rule for anonymous callers).
void DSAccessPermissionByJwt(const char* jwt, const char* dataSource, bool* canRead,
                             bool* canWrite);
bool UsingSecurityCheck();
}  // namespace nkframe
