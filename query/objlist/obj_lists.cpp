// Saving and reading object lists. A list is built whole in memory and replaces the file
// atomically, so a reader sees the old list or the new one.
#include "common/ParseRequest.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkquery/ObjLists.h"
#include "objlist/ObjListSteps.h"
#include "savedfiles/FolderFile.h"

namespace nkquery {
namespace {
constexpr const NkWChar* kNoText = nullptr;

char* PathIsNull() {
  return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNullArgument, "Path is null");
}

// The list file, or nullopt for a NULL or empty folder or a name that is no plain file name.
std::optional<std::u16string> ListFile(const char* folder, const char* name) {
  if (folder == nullptr || folder[0] == 0 || name == nullptr) return std::nullopt;
  return FolderJsonFile(folder, NkStringUtils::FromAnsi(name));
}

// "config.json" of the folder: the names when it reads (false when it names no field); empty
// names when it does not read.
bool ReadNameConfig(const char* folder, NameConfig& names) {
  CMyJsonObj config;
  const std::u16string file = FolderPathOf(folder) + u"config.json";
  if (!NkJsonUtils::ReadJsonFile(file.c_str(), config)) return true;
  const Json& tree = config.Json();
  for (auto [key, target] :
       {std::pair{"NameField", &names.field}, std::pair{"NameFieldAlias", &names.alias}}) {
    const auto at = tree.find(key);
    if (at != tree.end() && at->is_string()) *target = CNkString::FromUtf8(at->get<std::string>());
  }
  return names.Wanted();
}
}  // namespace

char* ObjListUpdate(const char* layers, const char* folder, const char* name) {
  const auto file = ListFile(folder, name);
  if (!file) return PathIsNull();
  Json request;
  if (!ParseRequestObject(layers, request)) {
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrBadArgument, "layers json is invalid");
  }
  NameConfig names;
  if (!ReadNameConfig(folder, names)) {
    return NkErrorUtils::CreateErrorUTF8Json(
        nkframe::kErrNotFound, "not found NameField or NameFieldAlias define in config.json");
  }
  const auto tree = request.find("layers");
  if (tree == request.end() || !tree->is_array()) {
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNotFound,
                                             "not found layers arr in layers json");
  }
  ObjListDocument document;
  Json& root = document.tree;
  ReserveMembers(root);
  if (!names.field.IsEmpty()) root["NameField"] = names.field.ToUtf8();
  if (!names.alias.IsEmpty()) root["NameFieldAlias"] = names.alias.ToUtf8();
  BuildObjListOfLayer({}, *tree, names, document);
  if (const auto error = root.find("Error"); error == root.end() || !error->is_object()) {
    root["Error"] = Json::object({{"ErrorCode", 0}});
  }
  std::string text;
  WriteObjListDocument(document, text);
  document = ObjListDocument();  // its lists are copied into the text
  CNkErrorHandle error;
  if (!NkJsonUtils::SaveJsonText(file->c_str(), text, error.Out())) {
    return NkErrorUtils::CreateErrorUTF8JsonByHandle(error.Get());
  }
  return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNone, kNoText);
}

char* ObjListGet(const char* folder, const char* name, bool* found) {
  if (found != nullptr) *found = false;
  const auto file = ListFile(folder, name);
  if (!file) return PathIsNull();
  CMyJsonObj saved;
  CNkErrorHandle error;
  if (!NkJsonUtils::ReadJsonFile(file->c_str(), saved, error.Out())) {
    return NkErrorUtils::CreateErrorUTF8JsonByHandle(error.Get());
  }
  if (found != nullptr) *found = true;
  return saved.CreateUTF8Json(true);
}
}  // namespace nkquery
