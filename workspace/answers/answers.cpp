// Error and success answers of the workspace exports.
#include "answers/Answers.h"

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

namespace nkworkspace {

// Turns failures and results into newly made UTF-8 JSON texts. Both forms of ErrorAnswer end in
// NkErrorUtils, while JSON trees pass through JsonAnswer, which writes them to a string and
// duplicates it for the caller. An error handle has an owner for the whole lookup, so its code and
// text are taken while that owner lives.
Failure FailureOfHandle(NkErrorHandle h) {
  CNkErrorHandle owner(h);
  const CNkObject* error = NkFromHandle(h);
  if (error == nullptr) return Failure{1, u"未知错误"};
  return Failure{error->GetErrorCode(), CNkString(error->GetErrorMsg())};
}

char* ErrorAnswer(const Failure& failure) {
  return ErrorAnswer(failure.code, failure.text);
}

char* ErrorAnswer(int code, const CNkString& text) {
  return NkErrorUtils::CreateErrorUTF8Json(code, text.c_str());
}

char* JsonAnswer(const Json& tree) {
  std::string text;
  NkWriteJson(tree, text);
  return NkAnswerDup(text);
}

Json ErrorCodeZero() {
  Json error = Json::object();
  error["ErrorCode"] = 0;
  return error;
}

char* SuccessAnswer() {
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  return JsonAnswer(answer);
}

Json ErrorTree(int code, const CNkString& text) {
  Json error = Json::object();
  error["ErrorCode"] = code;
  // An empty text leaves the key out: code 5 alone gives {"Error":{"ErrorCode":5}}.
  if (!text.IsEmpty()) error["DisplayText"] = text.ToUtf8();
  Json answer = Json::object();
  answer["Error"] = std::move(error);
  return answer;
}

}  // namespace nkworkspace
