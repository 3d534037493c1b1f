// The extent of an object from its model: every vertex of the model's triangle primitives turned
// into longitude, latitude and height on WGS84. A mesh of the model itself holds offsets from the
// model's ECI centre; a mesh that names a block takes the block model's positions and places them
// with its node's scale, rotation and translation in the east-north-up frame at the centre plus
// the translation. Block positions are read once per block name and call (BlockPositionCache).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "nkcore/dataclass.h"
#include "nkcore/gltf.h"
#include "walk/ObjectExtent.h"

namespace nkquery {
// Vertex positions of one primitive: count × three 32-bit floats from data (not aligned).
struct PositionSpan {
  const uint8_t* data;
  uint32_t count;
};

// The POSITION data of the mesh's float VEC3 triangle primitives, last primitive first. A
// primitive whose data does not fit inside its buffer view is left out; an accessor or view that
// is missing, or of another type, ends the mesh (what was read before stays).
void ReadPositionAccessors(const CNkGeoModel* model, const CglTFMesh* mesh,
                           std::vector<PositionSpan>& out);

// The copied positions of every mesh of each block read in one call; a block that cannot be read
// is kept as a record without positions, so it is looked up once too. Each record also keeps the
// box of its converted positions per placement, so a block placed again the same way (same centre,
// translation, scale and rotation) costs no conversion.
class BlockPositionCache {
 public:
  struct Placement {
    double key[13];  // centre, translation, scale, rotation (zeros where the node has none)
    unsigned parts;  // which of translation, scale and rotation the node has
    ObjectExtent box;
  };
  struct Record {
    CNkString name;
    std::vector<std::vector<float>> arrays;  // x, y, z per vertex
    // Only boxes of finite non-zero values: with a zero, which of 0 and -0 is kept is a matter of
    // order.
    std::vector<Placement> placed;
  };
  Record* Find(const NkWChar* name);  // case ignored
  Record& Add(const NkWChar* name, const std::vector<PositionSpan>& spans);
  int LoadCount() const { return static_cast<int>(m_records.size()); }

 private:
  std::vector<std::unique_ptr<Record>> m_records;
};

// Widens the extent with every vertex of the model; true when the extent holds a point afterwards.
bool WalkModelScene(CNkGeoClass* geoClass, const CNkGeoModel* model, ObjectExtent& extent,
                    BlockPositionCache& blocks);
}  // namespace nkquery
