// The default projection of a folder and the projection a project uses: its own default, else the
// shared folder's, resolved among the system projections of the install folder; and the
// coordinate system 1 of the project's last model database.
#include <cstdio>

#include "content/ModelDatabase.h"
#include "nkcore/coordsys.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsSafePath.h"
#include "nkworkspace/Projections.h"
#include "projections/ProjectionFiles.h"

namespace nkworkspace {
namespace {

using nkframe::kErrBadArgument;

// Answers which projection applies to a folder or a project, together with its parameters. A
// default file only names a projection; ReadSystemProjection turns that name into a ".prj" file
// below the system folder and reads it. CsPrjGetDef looks in one folder, while CsPrjGetCurPrjUse
// tries the project's default, then the shared folder's, and also reads a model database. When a
// default was found, the database is an extra whose failures are dropped; without one it is the
// answer itself.
constexpr int kErrDatabase = 13;

// Text beyond 1023 bytes is cut off, which leaves room for the final zero. The format has to take
// exactly one string argument.
CNkString Formatted(const char* u8format, const std::string& arg) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, u8format, arg.c_str());
  return CNkString::FromUtf8(buf);
}

char* BadSubfolder() {
  return ErrorAnswer(kErrBadArgument, u"无效的坐标系子目录");
}

bool SubfolderOk(const std::string& sub) {
  return sub.empty() || nkos::IsSafeRelativePath(NkStringUtils::FromAnsi(sub));
}

std::string FolderPlus(const char* folder, const std::string& sub) {
  return sub.empty() ? std::string(folder) : std::string(folder) + "\\" + sub;
}

// The system projection a default names.
MaybeFailure ReadSystemProjection(Json defaultObject, const std::string& sub, Json& out) {
  std::string system;
  if (!SystemFolder(sub, system)) return Failure{kErrBadArgument, u"无效的坐标系子目录"};
  ResolvedProjection p;
  // SystemFolder's path is treated as UTF-8, but ResolveByName hands its folder to JoinOsPath,
  // which decodes ANSI, hence the conversion.
  if (MaybeFailure f = ResolveByName(NkStringUtils::ToAnsi(NkStringUtils::FromUtf8(system)),
                                     std::move(defaultObject), p))
    return f;
  return ReadJsonObject(p.path, out);
}

// The folder of the project's model databases: the projection folder without a final "csprjs".
std::string ModelFolderOf(const char* projectFolder) {
  std::string folder = TrimFolder(projectFolder);
  const std::string kLeaf = "csprjs";
  // "d/p/csprjs" has 10 characters, so the one before the leaf is at index 3, a separator, and
  // "d/p" remains. "d/mycsprjs" stays whole, because "y" is no separator. The comparison is
  // case-sensitive.
  if (folder.size() > kLeaf.size() &&
      folder.compare(folder.size() - kLeaf.size(), kLeaf.size(), kLeaf) == 0) {
    const char before = folder[folder.size() - kLeaf.size() - 1];
    if (before == '/' || before == '\\') folder.resize(folder.size() - kLeaf.size() - 1);
  }
  return folder;
}

// Coordinate system 1 of the database as the client shows it, or the failure.
MaybeFailure ReadDatabaseProjection(const std::string& dataSource, Json& out) {
  MaybeFailure failure;
  OpenedModelDb db = OpenModelDb(dataSource, failure);
  // A missing connection is reported first, with the data source in the text; failure is passed on
  // only when a connection exists.
  if (!db.connection) return Failure{kErrDatabase, Formatted("打开数据源出错！%s", dataSource)};
  if (failure) return failure;
  CNkRef<CNkCoordSysTable> table(db.dataset->GetCoordSysTable());
  if (!table)
    return Failure{kErrDatabase, CNkString(u"获取坐标系表失败!") + db.dataset->GetErrorMsg()};
  CNkRef<CNkCoordSys> cs(table->GetCoordSysById(1));
  if (!cs) return Failure{kErrDatabase, u"获取坐标系失败!数据库中没有编号为1的坐标系"};
  out = Json::object();
  out["name"] = NkStringUtils::ToUtf8(cs->GetName() != nullptr ? cs->GetName() : u"");
  // The order is semi-major axis, then inverse flattening, for example [6378137, 298.257223563]
  // for WGS 84.
  out["CS"] = Json::array({cs->GetSemimajorAxis(), cs->GetInverseFlattening()});
  out["CL"] = cs->GetCentralMeridian();
  out["FE"] = cs->GetFalseEasting();
  out["FN"] = cs->GetFalseNorthing();
  out["ZAdded"] = 0;
  out["ScaleFactor"] = cs->GetScaleFactor();
  return std::nullopt;
}

}  // namespace

char* CsPrjGetDef(const char* folder, const char* subfolder, bool useFolderDef) {
  if (folder == nullptr) return InvalidArgument();
  const std::string sub = subfolder != nullptr ? subfolder : "";
  if (!SubfolderOk(sub)) return BadSubfolder();
  // useFolderDef affects only where the default is looked for; sub still selects the system folder
  // that the named projection is read from.
  const std::string defFolder = !useFolderDef ? FolderPlus(folder, sub) : std::string(folder);
  Json def;
  // Without a readable "def.dat", "Proj.prj" serves as the default, and its "name" is looked up in
  // the same way. If both fail, the answer carries the error of "def.dat".
  if (MaybeFailure f = ReadJsonObject(JoinOsPath(defFolder, u"def.dat"), def)) {
    if (ReadJsonObject(JoinOsPath(defFolder, u"Proj.prj"), def)) return ErrorAnswer(*f);
  }
  Json params;
  if (MaybeFailure f = ReadSystemProjection(std::move(def), sub, params)) return ErrorAnswer(*f);
  Json answer = Json::object();
  answer["params"] = std::move(params);
  answer["Error"] = ErrorCodeZero();
  return JsonAnswer(answer);
}

char* CsPrjGetCurPrjUse(const char* sharedFolder, const char* projectFolder, const char* subfolder,
                        const char* depot, const char* project) {
  if (sharedFolder == nullptr || projectFolder == nullptr || subfolder == nullptr ||
      depot == nullptr || project == nullptr)
    return InvalidArgument();
  const std::string sub = subfolder;
  if (!SubfolderOk(sub)) return BadSubfolder();

  Json def;
  std::string type;
  // ReadJsonObject returns a failure or nothing, so "!" means the file was read. The project's
  // default wins over the shared one, and an empty type afterwards means that neither exists in
  // readable form.
  if (!ReadJsonObject(JoinOsPath(projectFolder, u"def.dat"), def))
    type = "prj";
  else if (!ReadJsonObject(JoinOsPath(FolderPlus(sharedFolder, sub), u"def.dat"), def))
    type = "sys";
  const bool haveDefault = !type.empty();
  Json answer = Json::object();
  if (haveDefault) {
    Json params;
    // A default that was read but cannot be resolved ends the call; the database is not tried in
    // its place.
    if (MaybeFailure f = ReadSystemProjection(std::move(def), sub, params)) return ErrorAnswer(*f);
    params["type"] = type;
    answer["Error"] = ErrorCodeZero();
    answer["params"] = std::move(params);
  }

  // The scan supplies only a file name. The source to open is put together from the arguments, as
  // depot\project\name.
  const std::string modelFolder = ModelFolderOf(projectFolder);
  std::vector<nkos::DirEntry> entries;
  nkos::ScanDir(nkos::ToOsPath(NkStringUtils::FromAnsi(modelFolder)), u"*.nkd", entries);
  std::erase_if(entries, [](const nkos::DirEntry& e) { return e.isDir; });
  if (entries.empty()) {
    if (haveDefault) return JsonAnswer(answer);
    return ErrorAnswer(nkframe::kErrBadContent, Formatted("查找据源出错！%s", modelFolder));
  }
  // The scan's order is by name, so "the last database" is the same on every file system.
  const std::string dataSource =
      std::string(depot) + "\\" + project + "\\" + NkStringUtils::ToAnsi(entries.back().name);
  Json database;
  if (MaybeFailure f = ReadDatabaseProjection(dataSource, database)) {
    if (haveDefault) return JsonAnswer(answer);
    return ErrorAnswer(*f);
  }
  if (haveDefault) {
    // Beside a default, the database's values go under "readFromDB"; otherwise they become
    // "params" with type "db". Each success answer therefore has "params".
    answer["readFromDB"] = std::move(database);
    return JsonAnswer(answer);
  }
  database["type"] = "db";
  answer["params"] = std::move(database);
  answer["Error"] = ErrorCodeZero();
  return JsonAnswer(answer);
}

}  // namespace nkworkspace
