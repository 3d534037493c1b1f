// The project list of a depot: one item per project file in the depot folder, addressed through
// the host's own routes ("prj/image/<depot>/<file>", "prj/layer/<depot>/<code>").
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectLists.h"
#include "projects/ProjectFiles.h"

namespace nkworkspace {
namespace {

constexpr const char* kUnnamed = "undefine";

// A project without a usable name is listed as "undefine", and its file is given that name so
// that the next listing agrees. Files that are no project are never written.
void RepairName(CMyJsonObj& project, const std::u16string& path) {
  project.Json()["name"] = kUnnamed;
  (void)NkJsonUtils::SaveJsonFile(path.c_str(),
                                  project);  // atomic; a failure only costs the repair
}

}  // namespace

char* PrjListA(const char* depot, const char* urlPrefix) {
  if (depot == nullptr || urlPrefix == nullptr) return ErrorAnswer(NullArgumentFailure());
  const std::u16string depotName = NkStringUtils::FromAnsi(depot);
  const NkWChar* folder = nkframe::ResolveDepotPath(depotName.c_str());
  if (folder == nullptr) return ErrorAnswer(UnknownDepotFailure(depot));
  const std::string depotU8 = NkStringUtils::ToUtf8(depotName);
  const std::string prefix = NkStringUtils::ToUtf8(NkStringUtils::FromAnsi(urlPrefix));
  const std::u16string root(folder);

  Json items = Json::array();
  Json errorItems = Json::array();
  for (const std::u16string& fileName : ListJsonFiles(root)) {
    const std::u16string path = root + fileName;
    CMyJsonObj project;
    NkErrorHandle h = 0;
    if (!NkJsonUtils::ReadJsonFile(path.c_str(), project, &h)) {
      const Failure failure = FailureOfHandle(h);
      errorItems.push_back(ErrorTree(failure.code, failure.text));
      continue;
    }
    Json& tree = project.Json();
    if (!IsProjectFile(tree)) continue;
    std::string name = ProjectName(tree);
    if (name.empty()) {
      RepairName(project, path);
      name = kUnnamed;
    }
    const std::string code = NkStringUtils::ToUtf8(ProjectCodeOf(fileName));
    Json item = Json::object();
    item["name"] = name;
    const std::string shot = ScreenshotAddress(tree, prefix + "prj/image/" + depotU8 + "/");
    if (!shot.empty()) item["screenshot"] = shot;
    item["depot"] = depotU8;
    item["prjCode"] = code;
    item["uri"] = HasOwnUri(tree) ? tree["uri"].get<std::string>()
                                  : prefix + "prj/layer/" + depotU8 + "/" + code;
    if (const auto camera = tree.find("camera_param"); camera != tree.end())
      item["camera_param"] = *camera;
    items.push_back(std::move(item));
  }

  Json answer = Json::object();
  if (!items.empty()) {
    answer["Error"] = ErrorCodeZero();
    answer["data"] = std::move(items);
  } else {
    answer = ErrorTree(nkframe::kErrNoData, CNkString(u"仓库 ") + depotName + u" 中没有项目数据");
  }
  if (!errorItems.empty()) answer["ErrorItems"] = std::move(errorItems);
  return JsonAnswer(answer);
}

}  // namespace nkworkspace
