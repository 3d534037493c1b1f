// The scene walk: roots, nodes and their children, meshes of the model and meshes that name a
// block of the class's set.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "nkcore/tileset.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkRigidMath.h"
#include "walk/ModelWalk.h"

namespace nkquery {
namespace {
// Deeper or larger trees are not made by any writer of ours. The depth limit stops a node that
// names itself or an ancestor as its child; the visit budget stops trees that name one child
// many times over, which would otherwise grow exponentially with the depth.
constexpr int kMaxNodeDepth = 64;
constexpr int kMaxNodeVisits = 1 << 16;

using Geo = CNkGeoCoordinateSystem;

// What one walk carries through the recursion. The extent and the block cache belong to the caller
// and outlive it; the centre and the visit count start afresh for each model.
struct Walk {
  CNkGeoClass* geoClass;
  const CNkGeoModel* model;
  ObjectExtent& extent;
  BlockPositionCache& blocks;
  double centre[3] = {0, 0, 0};
  int visits = 0;
};

void MergeEci(ObjectExtent& extent, double x, double y, double z) {
  double lon = 0, lat = 0, h = 0;
  Geo::ECI2LonLat(x, y, z, lon, lat, h);
  extent.Merge(lon, lat, h);
}

// Copied bytewise because the data may be unaligned. The index is widened first, as i * 12 would
// overflow 32 bits from vertex 357913942 on.
void ReadVertex(const uint8_t* data, uint32_t i, float v[3]) {
  std::memcpy(v, data + size_t{i} * 12, 12);
}

BlockPositionCache::Record& BlockPositions(Walk& w, const NkWChar* blockName) {
  if (auto* known = w.blocks.Find(blockName)) return *known;
  std::vector<PositionSpan> spans;
  CNkRef<CNkGeoModel> blockModel;
  // Each step passes null on, so a break anywhere in the chain ends with no spans and an empty
  // record.
  CNkRef<CNkTilesetTable> tilesets(w.geoClass->TilesetTable());
  CNkRef<CNkSetOfTileset> set(tilesets ? tilesets->GetSetOfTileset() : nullptr);
  CNkRef<CNkGeoBlockTable> table(set ? set->GeoBlockTable() : nullptr);
  CNkRef<CNkGeoBlockRow> row(table ? table->GetGeoRowByName(blockName) : nullptr);
  if (row) blockModel = CNkRef<CNkGeoModel>(row->GetModel());
  if (blockModel) {
    const CglTFMeshes* meshes = blockModel->constMeshes();
    for (int i = 0; i < meshes->Count(); ++i)
      ReadPositionAccessors(blockModel.get(), meshes->Item(i), spans);
  }
  // The record holds copies: the block model goes when this function returns.
  return w.blocks.Add(blockName, spans);
}

void WalkBlock(Walk& w, const CglTFNode* node, const NkWChar* blockName) {
  auto& record = BlockPositions(w, blockName);
  if (record.arrays.empty()) return;
  BlockPositionCache::Placement placement{};
  double* key = placement.key;
  std::memcpy(key, w.centre, sizeof w.centre);
  double* t = key + 3;
  double* s = key + 6;
  double* q = key + 9;
  const bool translated = node->Translation(t);
  const bool scaled = node->Scale(s);
  const bool rotated = node->Rotation(q);
  // Absent parts are zeroed so that leftover values cannot make equal placements differ in the
  // memcmp below. The bits in parts keep a missing scale apart from a scale of zero.
  if (!translated) std::fill(t, t + 3, 0.0);
  if (!scaled) std::fill(s, s + 3, 0.0);
  if (!rotated) std::fill(q, q + 4, 0.0);
  placement.parts = (translated ? 1u : 0u) | (scaled ? 2u : 0u) | (rotated ? 4u : 0u);
  for (const auto& p : record.placed) {
    // Min and max of finite values do not depend on their order: the box stands for the points.
    if (p.parts == placement.parts && std::memcmp(p.key, key, sizeof p.key) == 0) {
      if (!p.box.empty) {
        // Two opposite corners widen the extent exactly as all the points of the box would.
        w.extent.Merge(p.box.minX, p.box.minY, p.box.minZ);
        w.extent.Merge(p.box.maxX, p.box.maxY, p.box.maxZ);
      }
      return;
    }
  }
  // The translation moves the origin of the frame, not the vertices, so it is neither scaled nor
  // rotated.
  double base[3] = {w.centre[0], w.centre[1], w.centre[2]};
  if (translated) {
    for (int i = 0; i < 3; ++i) base[i] += t[i];
  }
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Geo::EastNorthUpToFixedFrame(base[0], base[1], base[2], true, m);
  bool boxed = true;
  for (const auto& a : record.arrays) {
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
      double v[3] = {a[i], a[i + 1], a[i + 2]};
      // Scale comes before rotation. With scale (2, 1, 1) and a quarter turn about z, (1, 0, 0)
      // becomes (2, 0, 0) and then (0, 2, 0); the other order would give (0, 1, 0).
      if (scaled) {
        for (int k = 0; k < 3; ++k) v[k] *= s[k];
      }
      if (rotated) NkRigidMath::RotateVectorByQuaternion(v, q);
      double e[3];
      for (int r = 0; r < 3; ++r) e[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + m[r][3];
      double lon = 0, lat = 0, h = 0;
      Geo::ECI2LonLat(e[0], e[1], e[2], lon, lat, h);
      w.extent.Merge(lon, lat, h);
      // One zero, subnormal, infinite or NaN result ends the box for good. The extent still takes
      // every vertex, but this placement is not kept and is converted again next time.
      boxed = boxed && std::isnormal(lon) && std::isnormal(lat) && std::isnormal(h);
      if (boxed) placement.box.Merge(lon, lat, h);
    }
  }
  if (boxed) record.placed.push_back(placement);
}

void WalkMesh(Walk& w, const CglTFNode* node, const CglTFMesh* mesh) {
  // A block name takes precedence: the mesh's own primitives are then not read.
  if (const NkWChar* block = mesh->BlockName()) {
    WalkBlock(w, node, block);
    return;
  }
  std::vector<PositionSpan> spans;
  ReadPositionAccessors(w.model, mesh, spans);
  for (const PositionSpan& span : spans) {
    for (uint32_t i = 0; i < span.count; ++i) {
      float v[3];
      ReadVertex(span.data, i, v);
      // Only the centre is added here; the node's translation, scale and rotation are not applied
      // to the model's own meshes. The sum is made in double, so the small float offsets keep
      // their precision beside a large centre.
      MergeEci(w.extent, v[0] + w.centre[0], v[1] + w.centre[1], v[2] + w.centre[2]);
    }
  }
}

void WalkNode(Walk& w, const CglTFNode* node, int depth) {
  // Roots have depth 0, so depths 0 to 64 are walked. The visit count is shared by all roots; once
  // it passes 65536, the remaining nodes return at once and the extent keeps what it has.
  if (depth > kMaxNodeDepth || ++w.visits > kMaxNodeVisits) return;
  const CglTFMeshes* meshes = w.model->constMeshes();
  // Going from last to first matters only for ties: Merge keeps the later of two equal values,
  // which decides between 0 and -0.
  for (int i = node->MeshCount() - 1; i >= 0; --i) {
    if (const CglTFMesh* mesh = meshes->GetMesh(node->GetMesh(i).c_str())) WalkMesh(w, node, mesh);
  }
  const CglTFNodes* nodes = w.model->constNodes();
  for (int i = node->ChildrenCount() - 1; i >= 0; --i) {
    if (const CglTFNode* child = nodes->GetNode(node->GetChildren(i).c_str())) {
      WalkNode(w, child, depth + 1);
    }
  }
}
}  // namespace

bool WalkModelScene(CNkGeoClass* geoClass, const CNkGeoModel* model, ObjectExtent& extent,
                    BlockPositionCache& blocks) {
  // The extent may already hold points from before this call, so the answer can be true without a
  // model.
  if (model == nullptr) return !extent.empty;
  Walk w{geoClass, model, extent, blocks};
  // All three are reset on failure, so the positions are then used without an offset.
  if (!model->ECICenter(w.centre)) w.centre[0] = w.centre[1] = w.centre[2] = 0;
  const CglScene* scene = model->constScene();
  const CglTFNodes* nodes = model->constNodes();
  for (int i = scene->Count() - 1; i >= 0; --i) {
    if (const CglTFNode* node = nodes->GetNode(scene->Item(i).c_str())) WalkNode(w, node, 0);
  }
  return !extent.empty;
}
}  // namespace nkquery
