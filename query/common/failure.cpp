// Failures and the JSON texts of the answers.
#include "common/Failure.h"

#include <cstring>

#include "common/QueryErrors.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Replies.h"

namespace nkquery {

// Turns library errors into Failure values and JSON answers into char buffers for the host.
// ErrorAnswer, WriteAnswer and TextAnswer each make their buffer in their own way, then pass it
// with outLen through AnswerWithLength. U8 and TextOrNull differ on a null text: the first gives
// an empty string, the second JSON null.
Failure FailureOf(const CNkObject* failed) {
  Failure f;
  if (failed != nullptr) {
    f.code = failed->GetErrorCode();
    f.text = CNkString(failed->GetErrorMsg());
  }
  if (f.code == 0) {
    f.code = kErrUnknown;
    if (f.text.IsEmpty()) f.text = CNkString(u"未知错误");
  }
  return f;
}

char* ErrorAnswer(const Failure& failure, uint32_t* outLen) {
  return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(failure.code, failure.text.c_str()),
                          outLen);
}

char* WriteAnswer(Json&& tree, uint32_t* outLen) {
  CMyJsonObj obj;
  // The tree is moved into obj, so the caller's tree must not be used afterwards.
  obj.Adopt(std::move(tree));
  return AnswerWithLength(obj.CreateUTF8Json(true), outLen);
}

char* TextAnswer(const std::string& text, uint32_t* outLen) {
  // One byte more than the text, so that the copy takes the closing zero along: 20 bytes of text
  // need 21.
  auto* answer = static_cast<char*>(NkAnswerAlloc(text.size() + 1));
  std::memcpy(answer, text.c_str(), text.size() + 1);
  return AnswerWithLength(answer, outLen);
}

Json ErrorCodeZero() {
  Json error = Json::object();
  error["ErrorCode"] = 0;
  return error;
}

std::string U8(const NkWChar* text) {
  return text ? NkStringUtils::ToUtf8(text) : std::string();
}

Json TextOrNull(const NkWChar* text) {
  return text ? Json(NkStringUtils::ToUtf8(text)) : Json(nullptr);
}
}  // namespace nkquery
