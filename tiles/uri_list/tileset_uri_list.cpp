// Building the layer list from the set and tileset handles.
#include <algorithm>
#include <map>
#include <string>

#include "handles/HandleCast.h"
#include "handles/SetOfTilesetHandles.h"
#include "handles/TilesetHandles.h"
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Replies.h"
#include "nktiles/HandleQueries.h"
#include "nktiles/TilesetUriList.h"

namespace nktiles {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kClassNameUnits = 64;  // a type name is read into 63 units and a NUL
constexpr const char* kUndefinedName = "未定义";

// A layer without holes has no hole member at all, rather than a false one.
Json Config(bool hole) {
  Json config = Json::object();
  config["draco"] = nullptr;
  if (hole) config["hole"] = true;
  return config;
}

// OBJID -> TYPENAME of every data class.
using ClassNames = std::map<int32_t, std::string>;

// The bounds of the regions of a group's roots.
struct GroupBounds {
  // The start values are reversed so that the first region replaces them: regions from 10 to 20
  // and from 15 to 30 give west 10 and east 30. any tells whether a region was seen, since the
  // start values are no usable box.
  double west = 1e30, south = 1e30, east = -1e30, north = -1e30, highest = -1e30;
  bool any = false;
  void Widen(const CNkBVRegion& r) {
    west = std::min(west, r.West(true));
    south = std::min(south, r.South(true));
    east = std::max(east, r.East(true));
    north = std::max(north, r.North(true));
    highest = std::max(highest, r.MaxHeigh());
    any = true;
  }
};

std::string SetTypeName(CNkSetOfTileset& set) {
  return NkStringUtils::ToUtf8(set.GetTypeName());
}

// The layer of one root tile.
Json RootEntry(CNkSetOfTileset& set, CNkTile& tile, const ClassNames& names,
               const std::string& base, GroupBounds& bounds) {
  const int32_t setId = static_cast<int32_t>(set.GetId());
  const int32_t classId = static_cast<int32_t>(tile.GetGeoClassId());
  Json entry = Json::object();
  // For set 5 the uri is base + 5_0_0.json when the class is -1, and base + 5_12_0.json when it is
  // 12.
  std::string uri = base + std::to_string(setId) + '_';
  if (classId == -1) {
    entry["name"] = SetTypeName(set);
    uri += "0_0.json";
  } else {
    auto found = names.find(classId);
    // A tile whose class has no readable name in the data class table still gets its layer, under
    // the fallback name.
    entry["name"] = found != names.end() ? found->second : std::string(kUndefinedName);
    uri += std::to_string(classId) + "_0.json";
  }
  entry["uri"] = std::move(uri);
  entry["config"] = Config(CNkString(set.GetType()).CompareNoCase(u"ROAD") == 0);
  CNkRef<CNkBoundingVolume> volume(tile.GetBoundingVolume());
  // Another kind of bounding volume leaves the layer without camera_param and does not widen the
  // group's bounds.
  if (const CNkBVRegion* region = nk_cast<CNkBVRegion>(volume.get())) {
    // Centre of the region at its greatest height: west 10 and east 20 give 15 as the first
    // number.
    entry["camera_param"] = {(region->East(true) + region->West(true)) / 2,
                             (region->North(true) + region->South(true)) / 2, region->MaxHeigh()};
    bounds.Widen(*region);
  }
  return entry;
}

char* Answer(const Json& layers, uint32_t* outLen) {
  CMyJsonObj answer;
  answer.Json()["layers"] = layers;
  return AnswerWithLength(answer.CreateUTF8Json(true), outLen);
}

char* ErrorOfObject(const CNkObject* failed, uint32_t* outLen) {
  return AnswerWithLength(NkErrorUtils::CreateErrorUTF8JsonByObj(failed, nullptr), outLen);
}

// Serves a source that has no dataset: class names and sets are not read, and a single layer named
// after the map points to base + tileset.json. camera_param is left out when Extent reports
// failure.
char* ReadOnlyList(CSetOfTilesetList& list, const std::string& base, uint32_t* outLen) {
  CNkRef<CNkDBDataSource> ds(list.ThreadDataSource()->DS());
  Json entry = Json::object();
  entry["name"] = NkStringUtils::ToUtf8(ds->MapName());
  entry["uri"] = base + "tileset.json";
  double e[6] = {};
  if (ds->Extent(e)) entry["camera_param"] = {(e[0] + e[1]) / 2, (e[2] + e[3]) / 2, e[4]};
  return Answer(Json::array({std::move(entry)}), outLen);
}

void ReadClassNames(CNkCursor& rows, ClassNames& names) {
  while (CNkRow* row = rows.NextRow()) {
    // Takes over the reference NextRow returned, so the row is released at the end of each turn,
    // also when a continue below cuts it short.
    CNkRef<CNkRow> held(row);
    int32_t id = 0;
    NkWChar name[kClassNameUnits] = {};
    if (!row->GetValue(u"OBJID", &id)) continue;
    if (!row->GetValue(u"TYPENAME", name, kClassNameUnits)) continue;  // no name: undefined
    names[id] = NkStringUtils::ToUtf8(name);
  }
}

}  // namespace

// A set with one usable root adds that root's layer directly, one with several adds a group. A set
// whose roots cannot be listed ends the call with an error answer instead of a partial list.
char* GetTilesetURIList(const char* dataSource, const char* baseText, uint32_t* outLen) {
  if (outLen != nullptr) *outLen = 0;
  const std::string base = baseText != nullptr ? CNkString::FromAnsi(baseText).ToUtf8() : "";
  CNkErrorHandle error;
  CNkObject* listHandle = nullptr;
  GetSetOfTilesetList(dataSource, &listHandle, error.Out());
  // Held before the error check, so the handle is released on the error return as well.
  CNkRef<CNkObject> heldList(listHandle);
  CSetOfTilesetList* list = nk_cast<CSetOfTilesetList>(listHandle);
  if (error.Get() != 0 || list == nullptr) return GetErrorJsonOfHandle(error.Get(), outLen);
  list->ThreadDataSource()->Active();
  if (list->Dataset() == nullptr) return ReadOnlyList(*list, base, outLen);

  ClassNames names;
  {
    // The table and its cursor are released at the end of this block, before the layers are built;
    // names keeps what is needed from them.
    CNkRef<CNkTable> classes(list->Dataset()->GetDataClassTable());
    if (!classes) return ErrorOfObject(list->Dataset(), outLen);
    CNkQueryFilter all;
    CNkRef<CNkCursor> rows(classes->QueryRows(&all, true));
    if (!rows) return ErrorOfObject(classes.get(), outLen);
    ReadClassNames(*rows, names);
  }

  Json layers = Json::array();
  for (int i = 0; i < list->Count(); ++i) {
    CSetOfTilesetObj* setHandle = list->Item(i);
    CNkObject* rootsHandle = nullptr;
    const uint32_t count = GetTilesetList(setHandle, &rootsHandle, error.Out());
    CNkRef<CNkObject> heldRoots(rootsHandle);
    if (error.Get() != 0 || HandleOf<CTilesetList>(rootsHandle) == nullptr)
      return GetErrorJsonOfHandle(error.Get(), outLen);
    CNkSetOfTileset* set = setHandle->SetOfTileset();
    Json entries = Json::array();
    GroupBounds bounds;
    for (uint32_t j = 0; j < count; ++j) {
      CNkRef<CNkObject> root(GetTileset(rootsHandle, static_cast<int>(j)));
      CTilesetObj* tileset = HandleOf<CTilesetObj>(root.get());
      // Roots without a tile are passed over, so entries can hold fewer than count, and the choice
      // below goes by entries.
      if (tileset == nullptr || tileset->Tile() == nullptr) continue;
      entries.push_back(RootEntry(*set, *tileset->Tile(), names, base, bounds));
    }
    // A set without usable roots adds nothing; a single root keeps its own name, config and
    // camera.
    if (entries.size() <= 1) {
      for (Json& e : entries) layers.push_back(std::move(e));
      continue;
    }
    Json group = Json::object();
    group["name"] = SetTypeName(*set);
    // Without a region the start values would put the camera at 0, 0 and height -1e30.
    if (bounds.any)
      group["camera_param"] = {(bounds.west + bounds.east) / 2, (bounds.south + bounds.north) / 2,
                               bounds.highest};
    // The group itself does not carry hole, even for a ROAD set; the layers inside it do.
    group["config"] = Config(false);
    group["layers"] = std::move(entries);
    layers.push_back(std::move(group));
  }
  return Answer(layers, outLen);
}

}  // namespace nktiles
