// Counting the meshes, primitives, vertices, triangles, block references and materials of one
// object into its tile and its class.
#include "nkcore/gltf.h"
#include "tileset_info/TilesetInfoTotals.h"

namespace nktiles {
namespace {
// Adds the figures of one object at a time to the running totals of a statistics job.
// CollectTilesetInfo has FiguresOf walk the model and, if there is one, its compiled form, then
// adds the results to the class and to the record of the object's tile. The tile's new sums are
// then tested against the class maxima. Nothing is reset here, so each job needs a fresh
// TilesetInfoTotals.
struct ModelFigures {
  uint64_t meshes = 0;
  uint64_t primitives = 0;
  uint64_t vertices = 0;
  uint64_t indices = 0;
};

// Counts come from the accessors, not from the vertex data. An accessor shared by primitives
// counts once for each: two primitives on one 300-vertex accessor give 600. The model must not be
// null.
ModelFigures FiguresOf(const CNkGeoModel* model) {
  ModelFigures f;
  const CglTFMeshes* meshes = model->constMeshes();
  const CglTFAccessors* accessors = model->constAccessors();
  f.meshes = static_cast<uint64_t>(meshes->Count());
  for (int m = 0; m < meshes->Count(); ++m) {
    const CglTFMesh* mesh = meshes->Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      const CglTFPrimitive* prim = mesh->Item(p);
      ++f.primitives;
      // A primitive without an index accessor adds no triangles, though its vertices still count.
      if (const CglTFAccessor* ix = accessors->GetAccessor(prim->Indices())) {
        f.indices += ix->DataCount();
      }
      CNkString accessor, key;
      if (prim->Attributes()->PositionAccessorCount() > 0 &&
          prim->Attributes()->GetPositionAccessor(0, accessor, key)) {
        if (const CglTFAccessor* pos = accessors->GetAccessor(accessor.c_str())) {
          f.vertices += pos->DataCount();
        }
      }
    }
  }
  return f;
}

void CountUses(UseCounts& into, const CNkGeoModel* model) {
  for (const CNkString& name : model->UsedMaterials()) ++into[name];
}

// A value of 0 never beats the initial 0, so tileId stays -1 until some tile has a figure above
// zero.
void TestMaximum(TileMaximum& max, int32_t tileId, uint64_t value) {
  if (value > max.value) max = {tileId, value};  // on a tie the first tile keeps it
}
}  // namespace

void CollectTilesetInfo(TilesetInfoTotals& totals, int32_t tileId, const CNkGeoModel* model,
                        const CNkGeoModel* compiled) {
  // Leaving before totals.tiles is touched keeps a tile whose objects have no model from getting
  // an empty record.
  if (model == nullptr) return;
  const ModelFigures row = FiguresOf(model);
  // Divided once per object, not per primitive: index counts of 4 and 5 make 9 / 3 = 3 triangles,
  // where separate divisions would give 2.
  const uint64_t triangles = row.indices / 3;
  ++totals.geos;
  totals.meshes += row.meshes;
  totals.primitives += row.primitives;
  totals.vertices += row.vertices;
  totals.triangles += triangles;

  // An object that places blocks refers to them once per node.
  uint64_t refs = 0;
  const std::vector<CNkString> blocks = model->UsedBlocks();
  if (!blocks.empty()) {
    refs = static_cast<uint64_t>(model->constNodes()->Count());
    totals.blockRefs += refs;
    totals.blocks[blocks.front()] += static_cast<uint32_t>(refs);
  }

  // Stays all zero without a compiled model, so the tile sums below can add it unconditionally.
  ModelFigures comp;
  if (compiled) {
    comp = FiguresOf(compiled);
    totals.compiledMeshes += comp.meshes;
    totals.compiledPrimitives += comp.primitives;
  }
  CountUses(totals.materials, model);
  if (compiled) CountUses(totals.compiledMaterials, compiled);

  TileInfoRecord& tile = totals.tiles[tileId];
  tile.tileId = tileId;
  ++tile.geos;
  // The tile counts block references in place of meshes, while the class keeps the two apart. An
  // object with 2 meshes that places blocks through 5 nodes adds 5 here, but 2 to totals.meshes
  // and 5 to totals.blockRefs.
  tile.meshes += refs > 0 ? refs : row.meshes;
  tile.primitives += row.primitives;
  tile.vertices += row.vertices;
  tile.triangles += triangles;
  tile.compiledMeshes += comp.meshes;
  tile.compiledPrimitives += comp.primitives;
  CountUses(tile.materials, model);
  if (compiled) CountUses(tile.compiledMaterials, compiled);

  // Tested after the object is added; a tile's sums only grow, so the maxima are right after every
  // object.
  TestMaximum(totals.maxVertices, tileId, tile.vertices);
  TestMaximum(totals.maxTriangles, tileId, tile.triangles);
  TestMaximum(totals.maxMeshes, tileId, tile.meshes);
  // This compares the number of different material names in the tile, not how often they are used.
  TestMaximum(totals.maxMaterials, tileId, tile.materials.size());
}
}  // namespace nktiles
