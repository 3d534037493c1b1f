// The direct tile path: model rows read into flat descriptions that point into the rows' blob
// bytes, then merged into one glb without building model objects. Only tiles whose every row
// has the plain shape below take this path; BuildTileModel sends all others (and every error)
// down the object path, so both give the same bytes.
//
// A row is plain when its blob (either form) holds one mesh (no block name) of
// primitives with 16-bit indices, one float VEC3 "POSITION", at most a "NORMAL" and a
// "TEXCOORD_0" and no other attribute, every accessor with a tight view of its own and used by
// one primitive slot, one node that holds the mesh and nothing else, and a scene of that node;
// names are printable ASCII and unique per collection.
// A glb-form row besides names every view, accessor, material, mesh and node (no names made up
// for it), one BIN chunk holds its bytes, and its JSON holds no member twice where it matters.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace nktiles::direct {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct RowAccessor {
  std::string_view name;
  uint32_t offset = 0, length = 0;  // its view's bytes in the arena
  std::string_view viewName;
  uint32_t view = 0;  // the row's view index: the first row keeps its views in this order
  int componentType = 0, type = 0, comps = 0;
  uint32_t count = 0;
  bool normalized = false, bounds = false;
  double min[4] = {}, max[4] = {};
};

struct RowAttribute {
  int group = 0;          // CglTFPrimitiveAttributes::EGroup
  uint32_t accessor = 0;  // index into DirectRows::accessors
  std::string_view key;
};

struct RowPrimitive {
  int mode = 4;
  uint32_t indices = 0;  // index into DirectRows::accessors
  bool hasMaterial = false;
  std::string_view material;
  uint32_t firstAttribute = 0, attributeCount = 0;
};

struct RowModel {
  bool hasEci = false, hasLbh = false, matMode = false;
  double eci[3] = {}, lbh[3] = {};
  std::string_view meshName, nodeName;
  uint32_t trs = 0;  // 1 matrix, 2 rotation, 4 scale, 8 translation
  double matrix[16] = {}, rotation[4] = {}, scale[3] = {}, translation[3] = {};
  uint32_t firstAccessor = 0, accessorCount = 0;
  uint32_t firstPrimitive = 0, primitiveCount = 0;
};

// Every row of a tile, flat: the rows' objects in one list each.
struct DirectRows {
  std::vector<uint8_t> arena;  // the blobs, each 8-aligned
  std::vector<RowModel> rows;
  std::vector<RowAccessor> accessors;
  std::vector<RowPrimitive> primitives;
  std::vector<RowAttribute> attributes;
};

// Appends the packed blob at arena[at, at + size) as one row; false (rows unchanged) when the
// blob is not a plain row. The arena must not move while the rows are in use.
bool ReadPackedRow(DirectRows& rows, size_t at, size_t size);

// The same for a blob of the glb form: only its JSON chunk's buffer, views, accessors, material
// names, mesh, node and scene are read, where they sit.
bool ReadGlbRow(DirectRows& rows, size_t at, size_t size);

// Whether no two of a row's accessors share bytes: the object path moves positions into the tile
// frame where they sit, which a view over the same bytes would see.
bool ViewsApart(const RowAccessor* accessors, size_t count);

}  // namespace nktiles::direct
