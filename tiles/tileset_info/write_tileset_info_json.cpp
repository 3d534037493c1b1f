// Writing the figures of a statistics job as JSON members.
#include <set>
#include <vector>

#include "tileset_info/TilesetInfoJson.h"

namespace nktiles {
namespace {
// The "tiles" list is left out from this many tiles on: it would dwarf the figures.
constexpr size_t kTileListLimit = 20;

void AddMaximumTile(Json& out, const char* key, const TilesetInfoTotals& totals,
                    const TileMaximum& max) {
  // A maximum of 0 singles out no tile, so the member is left out.
  if (max.value == 0) return;
  auto tile = totals.tiles.find(max.tileId);
  if (tile != totals.tiles.end()) out[key] = WriteTileInfoJson(tile->second);
}

// {"count": distinct materials, <technique>: {"count", "materials": [names]}} in ascending order.
Json MaterialsByTechnique(const UseCounts& used, const MaterialTechniques& techniques) {
  // Keyed by technique, which gives the ascending order. With a and b under PBR and c unknown to
  // techniques, out gets count 3, PBR with count 2 and undefine with count 1.
  std::map<CNkString, std::vector<std::string>> groups;
  for (const auto& [name, uses] : used) {
    auto tech = techniques.find(name);
    CNkString techName = tech != techniques.end() ? tech->second : CNkString(u"undefine");
    groups[techName].push_back(name.ToUtf8());
  }
  Json out = Json::object();
  out["count"] = used.size();
  for (auto& [tech, names] : groups) {
    Json member = Json::object();
    // Taken before names is moved away on the next line.
    member["count"] = names.size();
    member["materials"] = std::move(names);
    out[tech.ToUtf8()] = std::move(member);
  }
  return out;
}
}  // namespace

// A tile with compiled materials shows the compiled figures on top and the source figures under
// src; otherwise the source figures stand on top and src is absent. Vertices and triangles are
// kept once per tile and written the same way in both shapes.
Json WriteTileInfoJson(const TileInfoRecord& tile) {
  Json out = Json::object();
  out["tileId"] = tile.tileId;
  out["geosCount"] = tile.geos;
  out["vertexesCount"] = tile.vertices;
  out["trisCount"] = tile.triangles;
  if (!tile.compiledMaterials.empty()) {
    out["meshesCount"] = tile.compiledMeshes;
    out["primitivesCount"] = tile.compiledPrimitives;
    out["usedMaterialsCount"] = tile.compiledMaterials.size();
    Json src = Json::object();
    src["meshesCount"] = tile.meshes;
    src["primitivesCount"] = tile.primitives;
    src["usedMaterialsCount"] = tile.materials.size();
    out["src"] = std::move(src);
  } else {
    out["meshesCount"] = tile.meshes;
    out["primitivesCount"] = tile.primitives;
    out["usedMaterialsCount"] = tile.materials.size();
  }
  return out;
}

// Block references decide the shape: without them meshes, triangles and materials are reported,
// with them block definitions and references take their place. ComputeAllTilesetInfo reads a
// missing figure as 0, so it can sum both shapes.
void WriteTilesetInfoJson(Json& out, const TilesetInfoTotals& totals,
                          const std::function<MaterialTechniques()>& readTechniques) {
  out["tileCount"] = totals.tiles.size();
  out["geosCount"] = totals.geos;
  if (totals.blockRefs == 0) {
    out["meshesCount"] = totals.meshes;
    out["primitivesCount"] = totals.primitives;
    out["vertexesCount"] = totals.vertices;
    out["trisCount"] = totals.triangles;
    AddMaximumTile(out, "maxVertexesTile", totals, totals.maxVertices);
    AddMaximumTile(out, "maxTrisTile", totals, totals.maxTriangles);
    AddMaximumTile(out, "maxMaterialsTile", totals, totals.maxMaterials);
  } else {
    out["glbDefCount"] = totals.blocks.size();
    out["glbRefCount"] = totals.blockRefs;
    AddMaximumTile(out, "maxGlbRefTile", totals, totals.maxMeshes);
    Json once = Json::array();
    // With block a used once and b three times, glbDefCount is 2 and this list holds a alone; an
    // empty list is not written.
    for (const auto& [name, refs] : totals.blocks)
      if (refs == 1) once.push_back(name.ToUtf8());
    if (!once.empty()) {
      out["onlyOneRefGlbCount"] = once.size();
      out["onlyOneRefGlbs"] = std::move(once);
    }
  }
  // 19 tiles are listed, 20 are not.
  if (totals.tiles.size() < kTileListLimit) {
    Json tiles = Json::array();
    for (const auto& [id, tile] : totals.tiles) tiles.push_back(WriteTileInfoJson(tile));
    out["tiles"] = std::move(tiles);
  }
  if (totals.blockRefs == 0) {
    // Read once for both lists, and only in this branch, as the callback may have to query the
    // material table.
    const MaterialTechniques techniques = readTechniques();
    out["materials"] = MaterialsByTechnique(totals.materials, techniques);
    if (!totals.compiledMaterials.empty()) {
      out["releasedMaterials"] = MaterialsByTechnique(totals.compiledMaterials, techniques);
    }
  }
}
}  // namespace nktiles
