// Read and write rights on a data source: for a token (the data source decides, also for tokens
// the store does not know), for a JWT (only a valid one counts), and the security switch.
#include "caller_record.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"
#include "nkframe/Access.h"
#include "nkframe/ExportFrame.h"
#include "nkframe/Login.h"
#include "nkframe/Replies.h"

namespace nkframe {
namespace {
CNkRef<CNkDataSource> FindSource(const char* name) {
  return CNkRef<CNkDataSource>(CNkDataSources::GetInstance()->Find(WideFromAnsi(name)));
}
}  // namespace

char* DSAccessPermission(const char* accessToken, const char* dataSource, uint32_t* outLen,
                         bool* found) {
  CallerRecord(accessToken, found);
  CNkRef<CNkDataSource> source = FindSource(dataSource);
  if (!source)
    return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(2, "无效的数据源"), outLen);
  WideFromAnsi token(accessToken);
  CMyJsonObj answer;
  answer.SetInt("Error\\ErrorCode", 0);
  answer.SetBool("read", source->ReadEnable(token.get()));
  answer.SetBool("write", source->WriteEnable(token.get()));
  return AnswerWithLength(answer.CreateUTF8Json(true), outLen);
}

void DSAccessPermissionByJwt(const char* jwt, const char* dataSource, bool* canRead,
                             bool* canWrite) {
  if (canRead != nullptr) *canRead = false;
  if (canWrite != nullptr) *canWrite = false;
  CNkRef<CNkDataSource> source = FindSource(dataSource);
  if (!source) return;
  const CNkAccessToken* record = nullptr;  // no JWT: an anonymous caller
  VerifiedJwt verified;
  if (jwt != nullptr) {
    verified = VerifyJwt(jwt);
    if (verified.verdict != JwtVerdict::Valid) return;
    record = verified.record.get();
  }
  if (canRead != nullptr) *canRead = source->ReadEnable(record);
  if (canWrite != nullptr) *canWrite = source->WriteEnable(record);
}

bool UsingSecurityCheck() {
  return CNkDataSources::GetInstance()->UsingSecurityCheck();
}
}  // namespace nkframe
