// Login with an access token of the core's token store, and the check of the JWTs it issues.
// A JWT grants something only while its signature is right, its user still has an access-token
// record that has not expired, and it is not older than the maximum age.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "nkcore/datasources.h"
#include "nkfcu/NkRef.h"

namespace nkframe {
// The login answer {"access_token":jwt,"Error":{"ErrorCode":0}} or the error JSON (2: unknown
// token, 15: expired); the cookie line goes to cookieBuf by the size-query rule. *found tells
// whether the token has a record. outLen, found, cookieBuf and cookieSize may be NULL.
char* Login(const char* accessToken, uint32_t* outLen, bool* found, char* cookieBuf,
            int* cookieSize);

enum class JwtVerdict {
  Valid,
  Malformed,     // not three parts, or no key to check with
  BadSignature,  // signed with another key, or changed
  NotJson,       // the payload is no JSON object
  NoUser,        // no "user" text in it
  UnknownUser,   // the store has no record of the user
  ExpiredUser,   // the user's record has expired
  TooOld,        // issued longer ago than the maximum age, or without a time
};

struct VerifiedJwt {
  JwtVerdict verdict = JwtVerdict::Malformed;
  std::string payload;            // the decoded payload bytes (ANSI), when signed
  CNkRef<CNkAccessToken> record;  // the user's record when Valid
};
VerifiedJwt VerifyJwt(const char* jwt);

// Seconds since issue after which a JWT grants nothing; 0 means no limit.
int64_t JwtMaxAgeSeconds();
// True when a JWT issued at iat may still be used at now.
bool JwtAgeAllowed(int64_t iat, int64_t now, int64_t maxAgeSeconds);

// The payload of a valid JWT with a NUL after it, freed with nkFreeMem; NULL otherwise.
char* GetJwtPayload(const char* jwt);
}  // namespace nkframe
