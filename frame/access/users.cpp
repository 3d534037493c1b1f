// The user list for administrators and the caller's own user object. A user object is "user",
// "admin" and, only when the record has one, "expiry_date" as local time text.
#include <nlohmann/json.hpp>

#include "caller_record.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkframe/Access.h"
#include "nkframe/Replies.h"

namespace nkframe {
namespace {
// Answers user queries by building an ordered JSON tree and handing it to Answer for conversion to
// UTF-8. Both queries start from the caller's record and share AddUserMembers, so a user looks the
// same in the list and alone. This value in a record means that it has no expiry date, and the
// member is then left out.
constexpr uint32_t kNoExpiry = 0xFFFFFFFF;

// Writes into the object it is given, so UserInfo can put the members beside "Error" while
// UserList fills a new object per user.
void AddUserMembers(nlohmann::ordered_json& to, const CNkAccessToken& record) {
  to["user"] = NkStringUtils::ToUtf8(record.UserName());
  to["admin"] = record.IsAdmin();
  if (record.ExpiryDate() != kNoExpiry)
    to["expiry_date"] = NkTimeUtils::FormatTime(record.ExpiryDate()).ToUtf8();
}

// Takes over the tree, so the caller must not use it afterwards.
char* Answer(nlohmann::ordered_json&& tree, uint32_t* outLen) {
  CMyJsonObj obj;
  obj.Adopt(std::move(tree));
  return AnswerWithLength(obj.CreateUTF8Json(true), outLen);
}
}  // namespace

char* UserList(const char* accessToken, uint32_t* outLen, bool* found) {
  CNkRef<CNkAccessToken> caller = CallerRecord(accessToken, found);
  // The null test has to come first, as the others read the record. All three refusals get the
  // same answer.
  if (!caller || !caller->IsAdmin() || caller->CurrentOutOfDate())
    return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(2, "无效的token，或者没有管理员权限"),
                            outLen);
  nlohmann::ordered_json tree = nlohmann::ordered_json::object();
  tree["Error"]["ErrorCode"] = 0;
  // This reference points into the tree, and ordered_json may move its members when one is added,
  // so add no further top-level member while it is in use. An empty store leaves the array as [].
  nlohmann::ordered_json& users = tree["users"] = nlohmann::ordered_json::array();
  const CNkDataSources* store = CNkDataSources::GetInstance();
  // Newest first: the store appends, the list walks it backwards.
  for (int i = store->AccessTokenCount() - 1; i >= 0; --i) {
    CNkRef<CNkAccessToken> record(store->AccessToken(i));
    // An index without a record is skipped, so the list can be shorter than the count.
    if (!record) continue;
    nlohmann::ordered_json user = nlohmann::ordered_json::object();
    AddUserMembers(user, *record);
    users.push_back(std::move(user));
  }
  return Answer(std::move(tree), outLen);
}

char* UserInfo(const char* accessToken, uint32_t* outLen, bool* found) {
  CNkRef<CNkAccessToken> caller = CallerRecord(accessToken, found);
  // A record is enough here; the admin flag is reported, not required.
  if (!caller) return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(2, "无效的token"), outLen);
  nlohmann::ordered_json tree = nlohmann::ordered_json::object();
  tree["Error"]["ErrorCode"] = 0;
  AddUserMembers(tree, *caller);
  return Answer(std::move(tree), outLen);
}
}  // namespace nkframe
