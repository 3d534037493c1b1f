// The project list of a folder: the catalogue "root.json" and every project file beside it.
#include <strings.h>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectLists.h"
#include "projects/ProjectFiles.h"

namespace nkworkspace {
namespace {

// Builds one project list from a folder's catalogue and the project files beside it. Object items
// of the catalogue's "data" come first, in their order; a file is added only if it has a name,
// passes IsProjectFile and shares its name with no earlier item, so the catalogue wins over files.
// The answer is the catalogue's own tree with "data" replaced and "info" set, which lets its other
// members through.
constexpr const char* kAssetPrefix = "./asset/json/";

// The result ends in exactly one "/", because file names are appended to it directly: "d:\prj\\"
// becomes "d:/prj/".
std::u16string NormaliseFolder(const NkWChar* folder) {
  std::u16string path(folder);
  for (char16_t& c : path) {
    if (c == u'\\') c = u'/';
  }
  while (!path.empty() && path.back() == u'/') path.pop_back();
  return path + u'/';
}

// Case is ignored, so "Site" keeps out a later "site". Items without a string "name" never match.
bool HasItemNamed(const Json& items, const std::string& name) {
  for (const Json& item : items) {
    const auto it = item.find("name");
    if (it != item.end() && it->is_string() &&
        strcasecmp(it->get_ref<const std::string&>().c_str(), name.c_str()) == 0)
      return true;
  }
  return false;
}

Json ItemOfFile(const Json& project, const std::string& name, const std::u16string& fileName) {
  Json item = Json::object();
  item["name"] = name;
  if (std::string shot = ScreenshotAddress(project, kAssetPrefix); !shot.empty())
    item["screenshot"] = std::move(shot);
  // HasOwnUri has confirmed a non-empty string, so the get cannot meet another type.
  item["uri"] = HasOwnUri(project) ? project["uri"].get<std::string>()
                                   : kAssetPrefix + NkStringUtils::ToUtf8(fileName);
  if (const auto camera = project.find("camera_param"); camera != project.end())
    item["camera_param"] = *camera;
  return item;
}

}  // namespace

char* GetPrjListW(const NkWChar* folder) {
  // An empty folder would list the file system's root.
  if (folder == nullptr || *folder == 0)
    return ErrorAnswer(nkframe::kErrBadArgument, u"nkGetPrjList参数为NULL");
  const std::u16string path = NormaliseFolder(folder);
  const std::vector<std::u16string> files = ListJsonFiles(path);

  Json info = Json::object();
  info["path"] = NkStringUtils::ToUtf8(path);
  CMyJsonObj catalogue;
  NkErrorHandle h = 0;
  // A catalogue that cannot be read does not fail the call: the list starts from an empty object,
  // and "root" in info carries the error text if a handle was set.
  if (NkJsonUtils::ReadJsonFile((path + u"root.json").c_str(), catalogue, &h)) {
    info["root"] = true;
  } else {
    catalogue.Adopt(Json::object());
    if (h != 0) info["root"] = FailureOfHandle(h).text.ToUtf8();
  }

  Json items = Json::array();
  Json& tree = catalogue.Json();
  if (const auto data = tree.find("data"); data != tree.end() && data->is_array()) {
    for (const Json& item : *data) {
      if (item.is_object()) items.push_back(item);
    }
  }
  for (const std::u16string& fileName : files) {
    if (strcasecmp(NkStringUtils::ToUtf8(fileName).c_str(), "root.json") == 0) continue;
    CMyJsonObj project;
    if (!NkJsonUtils::ReadJsonFile((path + fileName).c_str(), project)) continue;
    const std::string name = ProjectName(project.Json());
    if (name.empty() || HasItemNamed(items, name) || !IsProjectFile(project.Json())) continue;
    items.push_back(ItemOfFile(project.Json(), name, fileName));
  }
  tree["data"] = std::move(items);
  tree["info"] = std::move(info);
  return JsonAnswer(tree);
}

}  // namespace nkworkspace
