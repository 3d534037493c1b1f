/* Login with JWT, users, access tokens and data-source rights. JSON answers are UTF-8 and freed
 * with nkFreeMem, as is the JWT payload; *outLen receives the answer's length with its NUL, and
 * outLen and found may be NULL. A forms take ANSI texts, W forms UTF-16; a NULL text is passed
 * on as NULL (no token: an anonymous caller). */
#ifndef NORKA_NK_ACCESS_H
#define NORKA_NK_ACCESS_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Logs in with an access token: {"access_token":jwt,"Error":{"ErrorCode":0}}, or error 2 (no
 * such token) or 15 (expired). *found tells whether the token exists. The cookie line
 * "Set-Cookie: access_token=<jwt>; Path=/;\r\n" is copied to cookieBuf when *cookieSize holds it
 * with its NUL; otherwise *cookieSize receives that size (1 when there is no cookie). */
NORKA_API char* nkLoginA(const char* accessToken, uint32_t* outLen, bool* found,
                             char* cookieBuf, int* cookieSize);
NORKA_API char* nkLoginW(const NkWChar* accessToken, uint32_t* outLen, bool* found,
                             char* cookieBuf, int* cookieSize);
/* The payload of a valid JWT with a NUL after it; NULL when the JWT is not valid (signature,
 * form, its user's record, its age). */
NORKA_API char* nkGetJWTAccessTokenPayload(const char* jwt);
/* The rights a JWT gives on a data source; false unless the JWT is valid. A NULL JWT asks the
 * data source's rule for anonymous callers. */
NORKA_API void nkDSAccessPermissionByJWTTokenA(const char* jwt, const char* dataSource,
                                                   bool* canRead, bool* canWrite);
NORKA_API void nkDSAccessPermissionByJWTTokenW(const NkWChar* jwt, const NkWChar* dataSource,
                                                   bool* canRead, bool* canWrite);
/* {"Error":{"ErrorCode":0},"users":[{"user","admin","expiry_date"}...]} for an administrator. */
NORKA_API char* nkUserListA(const char* accessToken, uint32_t* outLen, bool* found);
NORKA_API char* nkUserListW(const NkWChar* accessToken, uint32_t* outLen, bool* found);
/* The caller's own "user", "admin" and "expiry_date" beside "Error". */
NORKA_API char* nkUserInfoA(const char* accessToken, uint32_t* outLen, bool* found);
NORKA_API char* nkUserInfoW(const NkWChar* accessToken, uint32_t* outLen, bool* found);
/* {"Error":{"ErrorCode":0},"read":bool,"write":bool} of a token on a data source. */
NORKA_API char* nkDSAccessPermissionA(const char* accessToken, const char* dataSource,
                                          uint32_t* outLen, bool* found);
NORKA_API char* nkDSAccessPermissionW(const NkWChar* accessToken, const NkWChar* dataSource,
                                          uint32_t* outLen, bool* found);
/* Adds or modifies the record of a user (new token, user name, administrator, expiry date as
 * "YYYY-MM-DD hh:mm:ss"); the store checks the caller's rights and the values. */
NORKA_API char* nkAddAccessTokenA(const char* accessToken, const char* newToken,
                                      const char* userName, bool isAdmin, const char* expiry,
                                      uint32_t* outLen, bool* found);
NORKA_API char* nkAddAccessTokenW(const NkWChar* accessToken, const NkWChar* newToken,
                                      const NkWChar* userName, bool isAdmin,
                                      const NkWChar* expiry, uint32_t* outLen, bool* found);
NORKA_API char* nkModiAccessTokenA(const char* accessToken, const char* newToken,
                                       const char* userName, bool isAdmin, const char* expiry,
                                       uint32_t* outLen, bool* found);
NORKA_API char* nkModiAccessTokenW(const NkWChar* accessToken, const NkWChar* newToken,
                                       const NkWChar* userName, bool isAdmin,
                                       const NkWChar* expiry, uint32_t* outLen, bool* found);
/* Replaces the caller's own token with newValue. */
NORKA_API char* nkChangeAccessTokenA(const char* accessToken, const char* newValue,
                                         uint32_t* outLen, bool* found);
NORKA_API char* nkChangeAccessTokenW(const NkWChar* accessToken, const NkWChar* newValue,
                                         uint32_t* outLen, bool* found);
/* Whether the installation asks the host to check access. */
NORKA_API bool nkUsingSecurityCheck(void);

#ifdef __cplusplus
}
#endif
#endif
