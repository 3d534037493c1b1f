// Packages: a folder "name.nkx" with an optional manifest "nkx.json", its tile store
// ("tiles.nkt" unless the manifest names another) and optionally a model database that its
// dataset is read from (opened read-only on first use).
#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "common/text.h"
#include "db/conn_state.h"
#include "db/open_source.h"
#include "nkfcu/NkJson.h"
#include "nkos/NkOsFile.h"

namespace nkcore {

bool ReadExtentText(std::string_view text, double e[6]);

namespace {

bool Member(const nlohmann::ordered_json& m, const char* key, std::string& out) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

bool OpenPackage(ConnState& c, OpenError& e) {
  c.readOnly = true;
  c.kind = SourceKind::Package;
  nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
  const std::string manifestPath = c.path + "/nkx.json";
  if (nkos::FileExists(manifestPath)) {
    nkos::Buffer buf;
    std::string err;
    std::string_view text;
    if (nkos::ReadWholeFile(manifestPath, buf, 1 << 20))
      text = {reinterpret_cast<const char*>(buf.data), buf.size};
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!NkParseJson(text, manifest, err) || !manifest.is_object()) {
      e = {13, Fill(err::kUnsupported, {c.name})};
      return false;
    }
  }
  std::string store = "tiles.nkt", dataset, mapName;
  Member(manifest, "store", store);
  if (!SplitRelative(U16(store))) {
    e = {13, Fill(err::kUnsupported, {c.name})};
    return false;
  }
  c.storePath = c.path + "/" + store;
  if (Member(manifest, "dataset", dataset)) {
    if (!SplitRelative(U16(dataset))) {
      e = {13, Fill(err::kUnsupported, {c.name})};
      return false;
    }
    c.datasetPath = c.path + "/" + dataset;
  }
  if (Member(manifest, "mapName", mapName)) c.mapName = U16(mapName);
  if (auto it = manifest.find("extent"); it != manifest.end()) {
    std::string text;
    NkWriteJson(*it, text);
    c.hasExtent = ReadExtentText(text, c.extent);
  }
  if (c.mapName.empty()) {
    std::u16string folder = U16(c.path.substr(c.path.rfind('/') + 1));
    if (EndsWithNoCase(folder, u".nkx")) folder.resize(folder.size() - 4);
    c.mapName = folder;
  }
  if (nkos::IsRegularFile(c.storePath)) {
    // A package without its store answers every lookup with 2; one with a broken store fails here.
    if (!OpenSqlite(c, c.storePath, true, e) || !CheckMeta(c, "tilestore", nullptr, e))
      return false;
    ReadStoreMeta(c);
  }
  return true;
}

}  // namespace nkcore
