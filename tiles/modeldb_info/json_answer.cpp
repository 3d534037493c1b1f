// JSON answers written through the foundation's JSON model.
#include "modeldb_info/JsonAnswer.h"

#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"

namespace nktiles {

// Turns finished trees into text and builds the small error objects the answers share;
// WriteJsonAnswer consumes its tree, while JsonText only reads it.
char* WriteJsonAnswer(Json&& tree) {
  CMyJsonObj obj;
  obj.Adopt(std::move(tree));
  return obj.CreateUTF8Json(true);
}

std::string JsonText(const Json& tree) {
  std::string out;
  NkWriteJson(tree, out);
  return out;
}

Json ErrorCodeZero() {
  Json error = Json::object();
  error["ErrorCode"] = 0;
  return error;
}

// Code 0 with an empty text gives the same object as ErrorCodeZero.
Json ErrorObject(int code, const CNkString& text) {
  Json error = Json::object();
  error["ErrorCode"] = code;
  if (!text.IsEmpty()) error["DisplayText"] = text.ToUtf8();
  return error;
}

std::string U8(const NkWChar* text) {
  return text ? NkStringUtils::ToUtf8(text) : std::string();
}
}  // namespace nktiles
