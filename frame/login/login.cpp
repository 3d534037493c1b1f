// The login: an access token of the store becomes a JWT, answered in JSON and as the cookie line
// "Set-Cookie: access_token=<jwt>; Path=/;\r\n" for the host's HTTP answer.
#include "nkframe/Login.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkframe/ExportFrame.h"
#include "nkframe/Jwt.h"
#include "nkframe/Replies.h"
#include "signing_key.h"

namespace nkframe {
namespace {
// With no cookie buffer the caller is asking for a size, and 1 is the room for an empty string's
// NUL. With a buffer, cookieSize keeps its value.
char* Failure(int code, const char* text, char* cookieBuf, int* cookieSize, uint32_t* outLen) {
  if (cookieBuf == nullptr && cookieSize != nullptr) *cookieSize = 1;
  return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(code, text), outLen);
}
}  // namespace

// The checks run in order: record, expiry, signing key. found reports only whether the record
// exists, so it is true for an expired user and for a missing key as well.
char* Login(const char* accessToken, uint32_t* outLen, bool* found, char* cookieBuf,
            int* cookieSize) {
  CNkRef<CNkAccessToken> record(
      CNkDataSources::GetInstance()->AccessTokenInfo(WideFromAnsi(accessToken)));
  if (found != nullptr) *found = static_cast<bool>(record);
  // Emptied before the first check, so that a failure leaves an empty cookie line and not the
  // caller's old bytes.
  if (cookieBuf != nullptr && cookieSize != nullptr && *cookieSize >= 1) cookieBuf[0] = 0;
  if (!record) return Failure(2, "错误的用户名或密码", cookieBuf, cookieSize, outLen);
  if (record->CurrentOutOfDate())
    return Failure(15, "用户已过期失效", cookieBuf, cookieSize, outLen);

  const std::string user = NkStringUtils::ToAnsi(record->UserName());
  // VerifyJwt accepts issue times only within signed 32 bits, so the two must keep the same range.
  const auto iat = static_cast<int32_t>(NkTimeUtils::GetCurTime());
  const std::string jwt = MakeJwt(user, iat, RegistrySigningKeyLength());
  if (jwt.empty()) return Failure(1, "签名密钥不可用", cookieBuf, cookieSize, outLen);

  CMyJsonObj answer;
  answer.SetString("access_token", std::string_view(jwt));
  answer.SetInt("Error\\ErrorCode", 0);
  // A buffer that is too small does not fail the login: it stays empty, cookieSize receives the
  // needed size, and the JSON answer still carries the token.
  if (cookieSize != nullptr)
    CopyToSizedBuffer("Set-Cookie: access_token=" + jwt + "; Path=/;\r\n", cookieBuf, cookieSize);
  return AnswerWithLength(answer.CreateUTF8Json(true), outLen);
}
}  // namespace nkframe
