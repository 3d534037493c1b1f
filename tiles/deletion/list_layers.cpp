// The layers of one layer database inside a model package: the type names of its sets of
// tilesets. The database's name is made from the package, two folder names and the base32 text
// of the model name, so the folders are checked to stay inside the package.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Codecs.h"
#include "nkos/NkOsFile.h"
#include "nktiles/ObjectDeletion.h"

namespace nktiles {
namespace {
// The package part of a data-source name: up to and including its first ".nkx" followed by a
// separator. Names take either separator.
std::optional<std::string> PackagePrefix(std::string_view dataSource) {
  for (size_t at = dataSource.find(".nkx"); at != std::string_view::npos;
       at = dataSource.find(".nkx", at + 1)) {
    const size_t sep = at + 4;
    if (sep < dataSource.size() && (dataSource[sep] == '\\' || dataSource[sep] == '/')) {
      return std::string(dataSource.substr(0, sep + 1));
    }
  }
  return std::nullopt;
}

// A folder argument relative to the package that cannot climb out of it: not absolute, no
// drive, no ".." part, no NUL.
bool IsInnerFolder(const char* folder) {
  std::u16string wide = NkStringUtils::FromAnsi(folder);
  if (!NkUnionPathEx(u"p", wide)) return false;
  for (size_t i = 0; i <= wide.size();) {
    size_t end = wide.find_first_of(u"\\/", i);
    if (end == std::u16string::npos) end = wide.size();
    if (wide.compare(i, end - i, u"..") == 0) return false;
    i = end + 1;
  }
  return true;
}

std::string Base32Name(const char* modelName) {
  char* text = Base32Encode(reinterpret_cast<const uint8_t*>(modelName),
                            static_cast<uint32_t>(std::strlen(modelName)));
  if (text == nullptr) throw std::bad_alloc();
  std::string out(text);
  std::free(text);
  return out;
}
}  // namespace

char* ListLayersInModelDB(const char* modelName, const char* dataSource, const char* folder,
                          const char* subFolder) {
  if (modelName == nullptr || dataSource == nullptr || folder == nullptr || subFolder == nullptr) {
    return ErrorAnswer(6, u"数据源参数为空!");
  }
  std::optional<std::string> package = PackagePrefix(dataSource);
  if (!package) return ErrorAnswer(6, u"数据源参数为空!");
  if (!IsInnerFolder(folder) || !IsInnerFolder(subFolder)) {
    return ErrorAnswer(6, u"图层目录参数无效!");
  }
  const std::string layer =
      *package + folder + "/" + subFolder + "/" + Base32Name(modelName) + "_1.nkd";
  // Where the package is a folder given by its path, a link inside it must not lead out either.
  const std::string packageFolder = nkos::AnsiToOsPath(package->c_str());
  const std::string layerFile = nkos::AnsiToOsPath(layer.c_str());
  if (nkos::IsDirectory(packageFolder) && nkos::FileExists(layerFile) &&
      !nkos::IsWithin(packageFolder, layerFile)) {
    return ErrorAnswer(6, u"图层目录参数无效!");
  }

  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(layer.c_str(), db, error)) return ErrorAnswer(error);
  CNkRef<CNkCursor> cursor(db.dataset->GetAllSetOfTilesets());
  if (!cursor) return ErrorAnswer(ErrorOfObject(db.dataset.get(), u"GetAllSetOfTilesets失败"));
  Json layers = Json::array();
  for (CNkRef<CNkRow> row(cursor->NextRow()); row; row = NkTake(cursor->NextRow())) {
    if (const auto* set = nk_cast<CNkSetOfTileset>(row.get()))
      layers.push_back(U8(set->GetTypeName()));
  }
  Json answer = Json::object();
  answer["layers"] = std::move(layers);
  answer["Error"] = ErrorCodeZero();
  return WriteJsonAnswer(std::move(answer));
}
}  // namespace nktiles
