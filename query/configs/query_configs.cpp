// Storing and reading query configurations. The file is replaced atomically, so two writers of
// one name leave one of the two documents whole.
#include "common/ParseRequest.h"
#include "common/RequestIds.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/Replies.h"
#include "nkquery/QueryConfigs.h"
#include "savedfiles/FolderFile.h"

namespace nkquery {
namespace {
constexpr const NkWChar* kNoText = nullptr;

bool HasFolder(const char* folder) {
  return folder != nullptr && folder[0] != 0;  // an empty folder would name the file-system root
}

// "info"."cfgName" when it is a non-empty string.
std::u16string ConfigNameOf(const Json& document) {
  // MemberOf answers null for anything that is not an object, so a document such as {"info":5}
  // ends in an empty name here instead of failing.
  const Json* info = MemberOf(document, "info");
  const Json* name = info != nullptr ? MemberOf(*info, "cfgName") : nullptr;
  if (name == nullptr || !name->is_string()) return {};
  return NkStringUtils::FromUtf8(name->get_ref<const std::string&>());
}
}  // namespace

char* QueryConfigAdd(const char* folder, const char* document, uint32_t* outLen) {
  Json parsed;
  if (!ParseRequestObject(document, parsed)) {
    return AnswerWithLength(
        NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrBadContent, u"无效的json数据"), outLen);
  }
  // The name has to be read before the document is moved into the stored object further down.
  const std::u16string name = ConfigNameOf(parsed);
  const auto file = FolderJsonFile(folder, name);
  // The name is judged before the folder, so a request lacking both is answered with the missing
  // cfgName.
  if (name.empty() || !file) {
    return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNotFound,
                                                              u"json数据中未发现info\\cfgName定义"),
                            outLen);
  }
  if (!HasFolder(folder)) {
    return AnswerWithLength(
        NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNullArgument, u"未指定配置文件夹"), outLen);
  }
  CMyJsonObj stored;
  // The parsed document is handed over by move; nothing may read it after this line.
  stored.Adopt(std::move(parsed));
  CNkErrorHandle error;
  if (!NkJsonUtils::SaveJsonFile(file->c_str(), stored, error.Out())) {
    return GetErrorJsonOfHandle(error.Get(), outLen);
  }
  // Success has the same JSON shape as an error, with the code kErrNone and no text.
  return AnswerWithLength(NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNone, kNoText), outLen);
}

// There are two kinds of failure: without a folder or a usable file name the answer is a null
// pointer, while a file that cannot be read gives an error JSON.
char* QueryConfigGet(const char* folder, const char* name, uint32_t* outLen) {
  // The length is cleared first because the null answer below sets none.
  if (outLen != nullptr) *outLen = 0;
  const auto file =
      FolderJsonFile(folder, name != nullptr ? NkStringUtils::FromAnsi(name) : std::u16string());
  if (!file || !HasFolder(folder)) return nullptr;
  CMyJsonObj stored;
  CNkErrorHandle error;
  if (!NkJsonUtils::ReadJsonFile(file->c_str(), stored, error.Out())) {
    return AnswerWithLength(NkErrorUtils::CreateErrorUTF8JsonByHandle(error.Get()), outLen);
  }
  return AnswerWithLength(stored.CreateUTF8Json(true), outLen);
}
}  // namespace nkquery
