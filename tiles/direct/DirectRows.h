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
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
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

// Bytes that grow without being zeroed: every byte handed out is written before it is read (the
// blobs), and growth goes through realloc, which can extend in place instead of copying.
class ByteArena {
 public:
  ByteArena() = default;
  ~ByteArena() { std::free(m_data); }
  ByteArena(const ByteArena&) = delete;
  ByteArena& operator=(const ByteArena&) = delete;

  // Bytes past the old size are left unwritten; the capacity at least doubles.
  void resize(size_t n) {
    if (n > m_capacity) {
      const size_t capacity = std::max({n, 2 * m_capacity, kFirstCapacity});
      void* grown = std::realloc(m_data, capacity);
      if (grown == nullptr) throw std::bad_alloc();
      m_data = static_cast<uint8_t*>(grown);
      m_capacity = capacity;
    }
    m_size = n;
  }
  size_t size() const { return m_size; }
  uint8_t* data() { return m_data; }
  const uint8_t* data() const { return m_data; }

 private:
  // A 64-building tile's blobs (~180 KB packed, ~310 KB in the glb form) in one block, so that
  // no growth copies them; pages untouched cost nothing.
  static constexpr size_t kFirstCapacity = 512 * 1024;
  uint8_t* m_data = nullptr;
  size_t m_size = 0, m_capacity = 0;
};

// Every row of a tile, flat: the rows' objects in one list each.
struct DirectRows {
  ByteArena arena;  // the blobs, each 8-aligned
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

// Makes room for this row's accessors, primitives and attributes and, at the same counts, for the
// rows still to come (rows.rows is reserved for the whole tile), so the lists grow once a tile.
void ReserveRowLists(DirectRows& rows, size_t accessors, size_t primitives, size_t attributes);

// Whether no two of a row's accessors share a name or a view name, as the object path would
// otherwise rename them.
bool NamesApart(const RowAccessor* accessors, size_t count);

// Whether no two of a row's accessors share bytes: the object path moves positions into the tile
// frame where they sit, which a view over the same bytes would see.
bool ViewsApart(const RowAccessor* accessors, size_t count);

}  // namespace nktiles::direct
