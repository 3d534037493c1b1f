// The merge of a tile's plain rows planned before one byte moves: the tile's views, accessors,
// meshes and nodes as the object path's merge leaves them (names, orders, counts, bounds), and
// each view's bytes as a list of pieces to fill from the rows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "direct/DirectRows.h"

namespace nktiles::direct {

// kBatch: float batch ids (glTF 2.0); kBatch16: unsigned 16-bit ones (glTF 1.0).
enum PieceKind : uint8_t { kCopy, kPositions, kIndices, kBatch, kFixed, kBatch16 };

struct Piece {
  uint32_t next = kNone;  // the view's next piece
  PieceKind kind = kCopy;
  uint32_t row = 0;  // kPositions: whose frame
  const uint8_t* src = nullptr;
  uint32_t size = 0;          // bytes written
  uint32_t param = 0;         // kIndices: the base; kBatch: the batch id
  uint32_t accessor = kNone;  // the tile accessor whose bounds take this piece's data
  uint32_t at = 0;            // offset inside its view
};

struct TileView {
  std::string name;
  uint32_t length = 0, target = 0;
  uint32_t first = kNone, last = kNone;  // pieces
  uint64_t touched = 0;                  // when it was made or last took a piece (TilePlan::Touch)
};

struct TileAccessor {
  std::string name;
  uint32_t view = kNone;
  int componentType = 0, type = 0, comps = 0;
  uint32_t count = 0;
  bool normalized = false, bounds = false;
  double min[4] = {}, max[4] = {};
};

struct TileAttribute {
  int group = 0;
  std::string_view key;
  uint32_t accessor = kNone;
};

struct TilePrimitive {
  int mode = 4;
  uint32_t indices = kNone;
  bool hasMaterial = false;
  std::string_view material;
  TileAttribute attrs[4];
  int attrCount = 0;
  uint32_t dracoView = kNone;  // its Draco view once compressed (the attributes' keep none)
};

struct TileMesh {
  std::string name;
  std::vector<TilePrimitive> prims;
};

struct TileNode {
  std::string name;
  std::vector<uint32_t> meshes;
  const RowModel* transform = nullptr;
};

// Fresh names as a collection hands them out: prefix + the counter, past the names the first
// row brought (nothing else in the tile holds a name at or past the counter).
class FreshNames {
 public:
  explicit FreshNames(const char* prefix) : m_prefix(prefix) {}
  void Keep(std::string_view stored) { m_stored.push_back(stored); }
  std::string Next();

 private:
  const char* m_prefix;
  uint64_t m_counter = 0;
  std::vector<std::string_view> m_stored;
};

// What the material step answers for one primitive: false sends the tile down the object path.
struct MaterialAnswer {
  bool usesBatchId = false, underscore = false;
};
struct TilePlan;
using MaterialStep =
    std::function<bool(TilePlan& plan, const RowPrimitive& prim, MaterialAnswer& answer)>;

struct TilePlan {
  std::vector<TileView> views;
  std::vector<uint32_t> viewOrder;  // the views as the body lists them (once planned)
  std::vector<TileAccessor> accessors;
  std::vector<TileMesh> meshes;
  std::vector<TileNode> nodes;
  std::vector<uint32_t> scene;
  std::vector<Piece> pieces;
  std::vector<uint32_t> rowBatchIds;  // per row: its batch id, or kNone when it takes none
  int batchComponentType = 5126;      // 5123 for glTF 1.0 bodies
  FreshNames viewNames{"bufferView_"}, accessorNames{"accessor_"}, meshNames{"mesh_"},
      nodeNames{"node_"};

  uint64_t touches = 0;  // the stamp of the last Touch

  // A view of fixed bytes (a material's) at the end, under a fresh name; answers its index.
  uint32_t AddFixedView(const uint8_t* data, uint32_t size, uint32_t target);
  // Marks a view as the one made or grown last: the body lists views in the order they were last
  // made or grown (the merge moves a view to the end whenever it appends to it).
  void Touch(uint32_t view) { views[view].touched = ++touches; }
  // viewOrder from the touches.
  void OrderViews();
};

// Plans the merge of every row; reframe[r] tells whether row r moves into the tile frame.
// False when a row needs what only the object path does.
bool PlanTileMerge(const DirectRows& rows, const std::vector<uint8_t>& reframe,
                   const MaterialStep& material, TilePlan& plan);

}  // namespace nktiles::direct
