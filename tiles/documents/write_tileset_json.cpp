// WriteTilesetJson: the document of one tile, with its children as external tilesets.
#include <memory>
#include <string>

#include "documents/TileUris.h"
#include "documents/TilesetDocument.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorOut.h"

namespace nktiles {
namespace {

using Json = nlohmann::ordered_json;

// A parent id of -1 marks a root, and a class id of -1 passes through as kNoTileClass, so these
// facts settle both the folder and name of a URI and whether the tile gets a body.
TileUriFacts FactsOf(const CNkTile& tile) {
  TileUriFacts f;
  f.tileId = static_cast<int32_t>(tile.GetTileId());
  f.geoClassId = static_cast<int32_t>(tile.GetGeoClassId());
  f.root = tile.GetParentTileId() == -1;
  f.simplified = tile.GetIsSimply();
  f.instanced = tile.GetIsInstancedTile();
  f.lastUpdateTime = tile.GetLastUpdateTime();
  return f;
}

// The volume as the core writes it; the volume reference is released.
Json VolumeJson(CNkBoundingVolume* taken) {
  CNkRef<CNkBoundingVolume> volume(taken);
  std::unique_ptr<CMyJsonObj> json(volume->CreateJson());
  // A volume that yields no JSON still gives an object, so "boundingVolume" is written, only
  // empty.
  if (!json) return Json::object();
  return std::move(json->Json());
}

// {"uri", "boundingVolume"}: the content volume, or a copy of the tile's own volume.
Json ContentJson(CNkTile& tile, std::string uri, const Json& tileVolume) {
  Json content = Json::object();
  content["uri"] = std::move(uri);
  CNkBoundingVolume* contentVolume = tile.GetContentBoundingVolume();
  content["boundingVolume"] = contentVolume ? VolumeJson(contentVolume) : tileVolume;
  return content;
}

}  // namespace

char* WriteTilesetJson(CNkTile* tileTaken, bool embed, const NkWChar* variantSuffix,
                       uint32_t* outLen, NkErrorHandle* outError) {
  CNkRef<CNkTile> tile(tileTaken);
  if (outLen != nullptr) *outLen = 0;
  if (!tile) return nullptr;
  CNkRef<CNkTilesetTable> table(tile->TilesetTable());
  if (!table) return nullptr;
  int32_t setId = 0;
  {
    CNkRef<CNkSetOfTileset> set(table->GetSetOfTileset());
    if (!set) return nullptr;
    setId = static_cast<int32_t>(set->GetId());
  }
  const TileUriFacts self = FactsOf(*tile);
  const std::string suffix = NkStringUtils::ToUtf8(variantSuffix ? variantSuffix : u"");

  CNkQueryFilter childFilter(u"PARENT=?");  // bound: one prepared statement for every tile
  childFilter.Bindings().Int(self.tileId);
  CNkRef<CNkCursor> children(table->QueryRows(&childFilter, true));
  if (!children) return nullptr;

  // This reference stays raw until VolumeJson takes and releases it below; a return added in
  // between would leak it.
  CNkBoundingVolume* volume = tile->GetBoundingVolume();
  if (volume == nullptr) {
    nkframe::StoreObjectError(outError, tile.get());
    return nullptr;
  }
  const double geometricError = tile->GetGeometricError();

  CMyJsonObj document;
  Json& doc = document.Json();
  // Bodies hold Earth-centred offsets with z up; clients of 1.0 content assume y up unless told.
  doc["asset"] = {{"version", "0.0"}, {"tilesetVersion", "1.2.3"}, {"gltfUpAxis", "Z"}};
  // WriteTilesetExtras releases the table it is given, so it gets a reference of its own while the
  // local one stays held. The call stands here because ordered_json keeps insertion order, which
  // puts "Norka" between "asset" and "geometricError".
  if (self.root) WriteTilesetExtras(&document, table.share());
  doc["geometricError"] = geometricError;
  Json root = Json::object();
  root["boundingVolume"] = VolumeJson(volume);
  root["refine"] = tile->GetIsAddMode() ? "ADD" : "REPLACE";
  root["geometricError"] = geometricError;
  const bool hasClass = self.geoClassId != kNoTileClass;
  if (!self.root && hasClass) {
    // The content is finished before root["content"] is inserted: ordered_json keeps its members
    // in a vector, so an insertion may move them and leave a reference to root["boundingVolume"]
    // dangling.
    Json content =
        ContentJson(*tile, TileBodyUri(setId, self, embed, suffix), root["boundingVolume"]);
    root["content"] = std::move(content);
  }

  Json childList = Json::array();
  while (CNkRow* row = children->NextRow()) {
    // heldRow owns the row and child is the same object under another type, so child must not be
    // used after its iteration.
    CNkRef<CNkRow> heldRow(row);
    CNkTile* child = nk_cast<CNkTile>(row);
    if (child == nullptr) continue;
    CNkBoundingVolume* childVolume = child->GetBoundingVolume();
    if (childVolume == nullptr) {
      // The child is what failed: its own error says which tile lacks a volume.
      nkframe::StoreObjectError(outError, child);
      return nullptr;
    }
    Json item = Json::object();
    item["boundingVolume"] = VolumeJson(childVolume);
    item["geometricError"] = child->GetGeometricError();
    // The URI is relative to this tile's document. In set 3, a non-root parent of class 5 with id
    // 120 (bucket 200) and a child of class 5 with id 250 (bucket 300) give "../300/3_5_250_ver"
    // plus stamp, suffix and ".json".
    Json content = ContentJson(*child, ChildDocumentUri(setId, self, FactsOf(*child), suffix),
                               item["boundingVolume"]);
    item["content"] = std::move(content);
    childList.push_back(std::move(item));
  }
  // Whether a root refers to its own body is known only after the loop: with children it lists
  // them and has no content, without any it falls back to its body if it has a class. A tile
  // without children gets no "children" member at all.
  if (!childList.empty()) {
    root["children"] = std::move(childList);
  } else if (self.root && hasClass) {
    Json content =
        ContentJson(*tile, TileBodyUri(setId, self, embed, suffix), root["boundingVolume"]);
    root["content"] = std::move(content);
  }
  doc["root"] = std::move(root);

  char* text = document.CreateUTF8Json(true);
  if (text != nullptr && outLen != nullptr)
    *outLen = static_cast<uint32_t>(std::char_traits<char>::length(text) + 1);
  return text;
}

}  // namespace nktiles
