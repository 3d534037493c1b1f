// Root folders of the project data store and the folders below them.
#include "names/SafeNames.h"
#include "nkcore/process.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "store/StoreFrame.h"

namespace nkworkspace {

// Turns the depot, prjCode and app arguments into folder paths and creates the levels on request.
// GetPrjSubFolder checks the names, gets the root from ResolveStoreRoot and appends the rest; a
// depot of "null" gives the install folder, others go through GetPrjRootPath. Paths are joined by
// plain appending, so the root must end in a separator.
MaybeFailure GetPrjRootPath(const char* depot, const char* prjCode, std::u16string& out) {
  const std::u16string name = NkStringUtils::FromAnsi(depot);
  const NkWChar* folder = nkframe::LookUpDepotPath(name.c_str());
  if (folder == nullptr)
    return Failure{nkframe::kErrBadArgument, CNkString(u"仓库 ") + name + u" 不存在!"};
  out = folder;
  if (!IsNullWord(prjCode)) out += NkStringUtils::FromAnsi(prjCode) + u'/';
  return std::nullopt;
}

MaybeFailure ResolveStoreRoot(const char* depot, const char* prjCode, std::u16string& out) {
  if (IsNullWord(depot)) {
    out = nkGetInstallPath();
    return std::nullopt;
  }
  return GetPrjRootPath(depot, prjCode, out);
}

MaybeFailure EnsureFolder(std::u16string path) {
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  const std::string osPath = nkos::ToOsPath(path);
  (void)nkos::MakeDir(osPath);  // an existing folder fails here and passes below
  // The outcome rests on this test and not on MakeDir, so a folder made meanwhile by another
  // process passes and a plain file of that name fails.
  if (nkos::IsDirectory(osPath)) return std::nullopt;
  return Failure{nkframe::kErrNoAccess,
                 CNkString(u"未发现目录 ") + path + u" 且创建失败，可能是没有访问权限！"};
}

MaybeFailure GetPrjSubFolder(const char* depot, const char* prjCode, const char* app,
                             const char16_t* sub, bool create, std::u16string& out) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return bad;
  std::u16string root;
  if (MaybeFailure bad = ResolveStoreRoot(depot, prjCode, root)) return bad;
  out = root + u"prjData/";
  // Each level is kept as the path grows because EnsureFolder makes one at a time, parents first:
  // root "d/", app "a" and sub "s" give "d/", "d/prjData/", "d/prjData/a/" and "d/prjData/a/s/".
  const std::u16string data = out;
  std::u16string appFolder;
  if (app != nullptr) {
    out += NkStringUtils::FromAnsi(app) + u'/';
    appFolder = out;
  }
  if (sub != nullptr) out += std::u16string(sub) + u'/';
  if (create) {
    (void)EnsureFolder(root);
    (void)EnsureFolder(data);
    if (!appFolder.empty()) (void)EnsureFolder(appFolder);
    if (sub != nullptr) (void)EnsureFolder(out);
  }
  return std::nullopt;
}

}  // namespace nkworkspace
