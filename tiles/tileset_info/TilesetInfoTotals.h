// The figures of one statistics job over the objects of a geo class: per tile and for the class,
// with the tiles that hold the largest figures, block references and the materials used.
#pragma once
#include <cstdint>
#include <map>

#include "nkfcu/NkString.h"

class CNkGeoModel;

namespace nktiles {
using UseCounts = std::map<CNkString, uint32_t>;  // name -> number of uses, by name

struct TileInfoRecord {
  int32_t tileId = -1;
  uint64_t geos = 0;
  uint64_t meshes = 0;  // models' meshes, or block references for objects that use blocks
  uint64_t primitives = 0;
  uint64_t vertices = 0;
  uint64_t triangles = 0;
  uint64_t compiledMeshes = 0;
  uint64_t compiledPrimitives = 0;
  UseCounts materials;
  UseCounts compiledMaterials;
};

struct TileMaximum {
  int32_t tileId = -1;  // none yet
  uint64_t value = 0;
};

struct TilesetInfoTotals {
  uint64_t geos = 0;
  uint64_t blockRefs = 0;
  uint64_t meshes = 0;
  uint64_t primitives = 0;
  uint64_t compiledMeshes = 0;
  uint64_t compiledPrimitives = 0;
  uint64_t vertices = 0;
  uint64_t triangles = 0;
  UseCounts materials;
  UseCounts compiledMaterials;
  std::map<int32_t, TileInfoRecord> tiles;
  UseCounts blocks;  // block name -> references
  TileMaximum maxVertices, maxTriangles, maxMeshes, maxMaterials;
};

// Adds one object of tile `tileId`. An object without a model adds nothing; `compiled` may be
// NULL. Triangles are a third of the index count whatever the primitive mode.
void CollectTilesetInfo(TilesetInfoTotals& totals, int32_t tileId, const CNkGeoModel* model,
                        const CNkGeoModel* compiled);
}  // namespace nktiles
