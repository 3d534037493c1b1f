// A project's layer list: "<prj>.json" in the depot folder, else "<prj>/NorkaProjLayers.json".
#include "names/SafeNames.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkworkspace/ProjectLists.h"
#include "projects/LayerUris.h"
#include "projects/ProjectFiles.h"

namespace nkworkspace {
namespace {

// What the reader answers for a file that is not there, for names that name no file.
Failure NoLayerList(const std::u16string& prj) {
  return Failure{nkframe::kErrNotFound, CNkString(u"文件不存在：") + prj + u".json"};
}

}  // namespace

char* PrjLayerA(const char* depot, const char* prj) {
  if (depot == nullptr || prj == nullptr) return ErrorAnswer(NullArgumentFailure());
  const std::u16string depotName = NkStringUtils::FromAnsi(depot);
  const NkWChar* folder = nkframe::ResolveDepotPath(depotName.c_str());
  if (folder == nullptr) return ErrorAnswer(UnknownDepotFailure(depot));
  const std::u16string project = NkStringUtils::FromAnsi(prj);
  if (!IsSafeRelativeName(project)) return ErrorAnswer(NoLayerList(project));
  const std::u16string root(folder);
  std::u16string path = root + project + u".json";
  if (!nkos::FileExists(nkos::ToOsPath(path))) path = root + project + u"/NorkaProjLayers.json";
  // A link inside the depot may point anywhere.
  if (nkos::FileExists(nkos::ToOsPath(path)) &&
      !nkos::IsWithin(nkos::ToOsPath(root), nkos::ToOsPath(path)))
    return ErrorAnswer(NoLayerList(project));

  CMyJsonObj doc;
  NkErrorHandle h = 0;
  if (!NkJsonUtils::ReadJsonFile(path.c_str(), doc, &h)) {
    CNkErrorHandle owner(h);
    return NkErrorUtils::CreateErrorUTF8JsonByHandle(h);
  }
  Json& tree = doc.Json();
  if (const auto layers = tree.find("layers"); layers != tree.end() && layers->is_array())
    UpdateLayerUris(*layers);
  return JsonAnswer(tree);
}

}  // namespace nkworkspace
