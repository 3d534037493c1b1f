// Reading, saving and parsing the documents of the JSON objects store.
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/ExportFrame.h"
#include "prjjson/PrjDocument.h"

namespace nkworkspace {
// Builds document paths, moves documents between file and memory, and parses request texts.
// Reading and saving report through an error handle: success closes it here, while failure hands
// it to FailureOfHandle, which supplies the Failure.
std::u16string PrjDocumentPath(const std::u16string& root, const char* app) {
  // No separator is added, so root must end with one: "R/" and app "a" give "R/prjData/a.json".
  std::u16string path = root + u"prjData/";
  if (app != nullptr) path += NkStringUtils::FromAnsi(app);
  return path + u".json";
}

MaybeFailure ReadPrjDocument(const std::u16string& path, CMyJsonObj& doc, bool* missing) {
  NkErrorHandle h = 0;
  if (NkJsonUtils::ReadJsonFile(path.c_str(), doc, &h)) {
    NkErrorUtils::CloseError(h);
    if (missing != nullptr) *missing = false;
    return std::nullopt;
  }
  Failure failure = FailureOfHandle(h);
  // Set on success and failure alike, so a caller can test it without presetting it.
  if (missing != nullptr) *missing = failure.code == nkframe::kErrNotFound;
  return failure;
}

MaybeFailure SavePrjDocument(const std::u16string& path, const CMyJsonObj& doc) {
  NkErrorHandle h = 0;
  if (NkJsonUtils::SaveJsonFile(path.c_str(), doc, &h)) {
    NkErrorUtils::CloseError(h);
    return std::nullopt;
  }
  return FailureOfHandle(h);
}

MaybeFailure ParsePrjRequest(const char* utf8, CMyJsonObj& request) {
  if (request.Load(nkframe::WideFromUtf8(utf8))) return std::nullopt;
  return Failure{nkframe::kErrBadArgument,
                 CNkString(u"加载json对象数据失败: ") + request.GetErrMsg().str()};
}

}  // namespace nkworkspace
