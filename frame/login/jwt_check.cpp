// Whether a JWT grants anything: the signature under the registry's key, a payload that is a JSON
// object naming a user, that user's record in the token store (present and not expired), and the
// age of the JWT. A JWT outlives neither its user's record nor the maximum age.
#include <cmath>
#include <cstdint>

#include "nkcore/datasources.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkString.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkframe/Jwt.h"
#include "nkframe/Login.h"
#include "signing_key.h"

namespace nkframe {

int64_t JwtMaxAgeSeconds() {
  return CNkDataSources::GetInstance()->JwtMaxAgeSeconds();
}

bool JwtAgeAllowed(int64_t iat, int64_t now, int64_t maxAgeSeconds) {
  if (maxAgeSeconds <= 0) return true;
  return now - iat <= maxAgeSeconds;
}

VerifiedJwt VerifyJwt(const char* jwt) {
  VerifiedJwt v;
  if (jwt == nullptr) return v;
  const int keyLength = RegistrySigningKeyLength();
  if (keyLength <= 0) return v;
  std::optional<std::string> payload = JwtSignedPayload(jwt, keyLength);
  if (!payload) {
    std::string_view text = jwt;
    const size_t first = text.find('.');
    const bool threeParts =
        first != std::string_view::npos && text.find('.', first + 1) != std::string_view::npos;
    v.verdict = threeParts ? JwtVerdict::BadSignature : JwtVerdict::Malformed;
    return v;
  }
  v.payload = std::move(*payload);

  // The payload was written in the ANSI code page (the user name as the store gives it).
  CMyJsonObj obj;
  if (!obj.Load(NkStringUtils::FromAnsi(v.payload).c_str())) {
    v.verdict = JwtVerdict::NotJson;
    return v;
  }
  CMyJsonValue* user = obj.Value(u"user");
  if (user == nullptr || !user->IsStr()) {
    v.verdict = JwtVerdict::NoUser;
    return v;
  }
  const CNkString userName = user->ValueStr();

  const int64_t maxAge = JwtMaxAgeSeconds();
  if (maxAge > 0) {
    CMyJsonValue* iat = obj.Value(u"iat");
    const double issued = iat != nullptr && iat->IsNumber() ? iat->ValueNumber() : NAN;
    // Issue times are signed 32-bit; anything else was not issued here.
    if (!std::isfinite(issued) || issued < INT32_MIN || issued > INT32_MAX ||
        !JwtAgeAllowed(static_cast<int64_t>(std::floor(issued)), NkTimeUtils::GetCurTime(),
                       maxAge)) {
      v.verdict = JwtVerdict::TooOld;
      return v;
    }
  }

  CNkRef<CNkAccessToken> record(CNkDataSources::GetInstance()->GetAccessToken(userName.c_str()));
  if (!record) {
    v.verdict = JwtVerdict::UnknownUser;
    return v;
  }
  if (record->CurrentOutOfDate()) {
    v.verdict = JwtVerdict::ExpiredUser;
    return v;
  }
  v.record = std::move(record);
  v.verdict = JwtVerdict::Valid;
  return v;
}

char* GetJwtPayload(const char* jwt) {
  VerifiedJwt v = VerifyJwt(jwt);
  if (v.verdict != JwtVerdict::Valid) return nullptr;
  return NkAnswerDup(v.payload);
}
}  // namespace nkframe
