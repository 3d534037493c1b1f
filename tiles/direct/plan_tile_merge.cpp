// PlanTileMerge: the object path's row merge (merge/) replayed on the flat rows. The first row
// keeps its names and orders; each primitive takes its material's views, then its batch-id
// view; a later row's primitive is appended to an alike primitive of its material while 16 bits
// address the vertices, or moves over under fresh names; nodes of equal transform fold into the
// first root.
#include <algorithm>
#include <cmath>

#include "direct/TilePlan.h"
#include "nkfcu/NkStringUtils.h"

namespace nktiles::direct {
namespace {

constexpr uint32_t kMaxMergedVertices = 65535;

// Names and keys match ignoring ASCII case; most are equal byte for byte, which one comparison
// settles, and many are the same text (keys the row readers name from one list).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() == b.size() && a.data() == b.data()) return true;
  return a == b || NkStringUtils::AsciiEqualNoCase(a, b);
}

template <int N>
bool SamePart(uint32_t flag, const RowModel& a, const RowModel& b, const double* x, const double* y,
              double tolerance) {
  const bool hx = a.trs & flag, hy = b.trs & flag;
  if (hx != hy) return false;
  if (!hx) return true;
  for (int i = 0; i < N; ++i)
    if (!(std::fabs(x[i] - y[i]) <= tolerance)) return false;
  return true;
}

bool SameTransform(const RowModel& a, const RowModel& b) {
  return SamePart<16>(1, a, b, a.matrix, b.matrix, 1e-7) &&
         SamePart<4>(2, a, b, a.rotation, b.rotation, 1e-7) &&
         SamePart<3>(8, a, b, a.translation, b.translation, 1e-4) &&
         SamePart<3>(4, a, b, a.scale, b.scale, 1e-4);
}

class Planner {
 public:
  Planner(const DirectRows& rows, const std::vector<uint8_t>& reframe, const MaterialStep& step,
          TilePlan& plan)
      : m_rows(rows), m_reframe(reframe), m_step(step), m_plan(plan) {}

  bool Run() {
    uint32_t batchIds = 0;
    m_plan.rowBatchIds.assign(m_rows.rows.size(), kNone);
    // A piece per row accessor and one batch-id piece per primitive at most, besides materials'.
    m_plan.pieces.reserve(m_rows.accessors.size() + m_rows.primitives.size() + 16);
    for (uint32_t r = 0; r < m_rows.rows.size(); ++r) {
      bool took = false;
      if (!(r == 0 ? FirstRow(batchIds, took) : LaterRow(r, batchIds, took))) return false;
      if (took) m_plan.rowBatchIds[r] = batchIds++;
    }
    m_plan.OrderViews();
    return true;
  }

 private:
  const DirectRows& m_rows;
  const std::vector<uint8_t>& m_reframe;
  const MaterialStep& m_step;
  TilePlan& m_plan;

  // The tile primitives of one material (materials match ignoring case), in the order the merge
  // tries them: by mesh, then by primitive.
  struct MaterialTargets {
    std::string_view material;
    std::vector<std::pair<uint32_t, uint32_t>> prims;  // mesh, primitive
  };
  std::vector<MaterialTargets> m_targets;

  MaterialTargets* TargetsOf(std::string_view material) {
    for (MaterialTargets& t : m_targets)
      if (SameName(t.material, material)) return &t;
    return nullptr;
  }

  // A mesh just added to the plan: its primitives become targets of later rows.
  void AddTargets(uint32_t mesh) {
    const std::vector<TilePrimitive>& prims = m_plan.meshes[mesh].prims;
    for (uint32_t p = 0; p < prims.size(); ++p) {
      if (!prims[p].hasMaterial) continue;
      MaterialTargets* targets = TargetsOf(prims[p].material);
      if (targets == nullptr)
        targets = &m_targets.emplace_back(MaterialTargets{prims[p].material, {}});
      targets->prims.emplace_back(mesh, p);
    }
  }

  uint32_t AddPiece(uint32_t view, Piece piece) {
    TileView& v = m_plan.views[view];
    piece.at = v.length;
    v.length += piece.size;
    const auto index = static_cast<uint32_t>(m_plan.pieces.size());
    m_plan.pieces.push_back(piece);
    if (v.last == kNone)
      v.first = index;
    else
      m_plan.pieces[v.last].next = index;
    v.last = index;
    return index;
  }

  uint32_t NewView(std::string name, uint32_t target) {
    TileView v;
    v.name = std::move(name);
    v.target = target;
    const auto index = static_cast<uint32_t>(m_plan.views.size());
    m_plan.views.push_back(std::move(v));
    m_plan.Touch(index);
    return index;
  }

  // The bytes of a row accessor as a piece: positions of a re-framed row move; bounds of
  // positions moved, or of a float accessor that declares none, come from the written data.
  Piece DataPiece(uint32_t row, const RowAccessor& a, bool position, uint32_t tileAccessor,
                  bool& dataBounds) const {
    Piece p;
    p.src = m_rows.arena.data() + a.offset;
    p.size = a.length;
    p.row = row;
    p.kind = position && m_reframe[row] ? kPositions : kCopy;
    dataBounds = (position && m_reframe[row]) || (!a.bounds && a.componentType == 5126);
    if (dataBounds) p.accessor = tileAccessor;
    return p;
  }

  // A row accessor that becomes a tile accessor of its own, its view under viewName.
  uint32_t AdoptAccessor(uint32_t row, const RowAccessor& a, std::string viewName, std::string name,
                         bool position, uint32_t target) {
    return AddAccessor(row, a, std::move(name), NewView(std::move(viewName), target), position);
  }

  // A tile accessor over the bytes of row accessor a, written into view.
  uint32_t AddAccessor(uint32_t row, const RowAccessor& a, std::string name, uint32_t view,
                       bool position) {
    TileAccessor t;
    t.name = std::move(name);
    t.view = view;
    t.componentType = a.componentType;
    t.type = a.type;
    t.comps = a.comps;
    t.count = a.count;
    t.normalized = a.normalized;
    t.bounds = a.bounds;
    const auto index = static_cast<uint32_t>(m_plan.accessors.size());
    bool dataBounds = false;
    Piece p = DataPiece(row, a, position, index, dataBounds);
    if (t.bounds && dataBounds) {
      std::fill_n(t.min, 4, HUGE_VAL);
      std::fill_n(t.max, 4, -HUGE_VAL);
    } else {
      std::copy_n(a.min, 4, t.min);
      std::copy_n(a.max, 4, t.max);
      p.accessor = kNone;
    }
    m_plan.accessors.push_back(std::move(t));
    AddPiece(view, p);
    return index;
  }

  Piece BatchPiece(uint32_t n, uint32_t batchId) const {
    Piece p;
    const bool wide = m_plan.batchComponentType == 5126;
    p.kind = wide ? kBatch : kBatch16;
    p.size = n * (wide ? 4 : 2);
    p.param = batchId;
    return p;
  }

  // The batch-id view and accessor of n vertices, under fresh tile names when tileNames.
  TileAttribute BatchAttribute(uint32_t n, uint32_t batchId, bool underscore) {
    const uint32_t view = NewView(m_plan.viewNames.Next(), 34962);
    AddPiece(view, BatchPiece(n, batchId));
    TileAccessor t;
    t.name = m_plan.accessorNames.Next();
    t.view = view;
    t.componentType = m_plan.batchComponentType;
    t.type = 0;
    t.comps = 1;
    t.count = n;
    TileAttribute attr;
    attr.group = 3;
    attr.key = underscore ? "_BATCHID" : "BATCHID";
    attr.accessor = static_cast<uint32_t>(m_plan.accessors.size());
    m_plan.accessors.push_back(std::move(t));
    return attr;
  }

  bool FirstRow(uint32_t batchId, bool& took) {
    const RowModel& row = m_rows.rows[0];
    // Views in the row's view order, accessors in its accessor order.
    std::vector<uint32_t> tileOf(row.accessorCount, kNone);
    std::vector<uint32_t> byView(row.accessorCount, kNone);
    for (uint32_t i = 0; i < row.accessorCount; ++i)
      byView[m_rows.accessors[row.firstAccessor + i].view] = i;
    std::vector<uint8_t> isPosition(row.accessorCount, 0), isIndex(row.accessorCount, 0);
    for (uint32_t p = 0; p < row.primitiveCount; ++p) {
      const RowPrimitive& prim = m_rows.primitives[row.firstPrimitive + p];
      isIndex[prim.indices - row.firstAccessor] = 1;
      for (uint32_t k = 0; k < prim.attributeCount; ++k) {
        const RowAttribute& a = m_rows.attributes[prim.firstAttribute + k];
        if (a.group == 0) isPosition[a.accessor - row.firstAccessor] = 1;
      }
    }
    std::vector<uint32_t> viewOf(row.accessorCount, kNone);
    for (uint32_t v = 0; v < row.accessorCount; ++v) {
      const uint32_t i = byView[v];
      const RowAccessor& a = m_rows.accessors[row.firstAccessor + i];
      viewOf[i] = NewView(std::string(a.viewName), isIndex[i] ? 34963 : 34962);
      m_plan.viewNames.Keep(a.viewName);
    }
    for (uint32_t i = 0; i < row.accessorCount; ++i) {
      const RowAccessor& a = m_rows.accessors[row.firstAccessor + i];
      m_plan.accessorNames.Keep(a.name);
      // The view exists already.
      tileOf[i] = AddAccessor(0, a, std::string(a.name), viewOf[i], isPosition[i]);
    }
    TileMesh mesh;
    mesh.name = std::string(row.meshName);
    m_plan.meshNames.Keep(row.meshName);
    for (uint32_t p = 0; p < row.primitiveCount; ++p) {
      const RowPrimitive& prim = m_rows.primitives[row.firstPrimitive + p];
      TilePrimitive t;
      t.mode = prim.mode;
      t.indices = tileOf[prim.indices - row.firstAccessor];
      t.hasMaterial = prim.hasMaterial;
      t.material = prim.material;
      for (uint32_t k = 0; k < prim.attributeCount; ++k) {
        const RowAttribute& a = m_rows.attributes[prim.firstAttribute + k];
        t.attrs[t.attrCount++] = {a.group, a.key, tileOf[a.accessor - row.firstAccessor]};
      }
      if (prim.hasMaterial) {
        MaterialAnswer answer;
        if (!m_step(m_plan, prim, answer)) return false;
        if (answer.usesBatchId) {
          const uint32_t n = m_plan.accessors[t.attrs[0].accessor].count;
          t.attrs[t.attrCount++] = BatchAttribute(n, batchId, answer.underscore);
          took = true;
        }
      }
      mesh.prims.push_back(t);
    }
    m_plan.meshes.push_back(std::move(mesh));
    TileNode node;
    node.name = std::string(row.nodeName);
    m_plan.nodeNames.Keep(row.nodeName);
    node.meshes.push_back(0);
    node.transform = &row;
    m_plan.nodes.push_back(std::move(node));
    m_plan.scene.push_back(0);
    AddTargets(0);
    return true;
  }

  // A row primitive on its way into the tile: its row accessors (kNone for the batch id, which
  // stands in batch) by attribute slot.
  struct Incoming {
    const RowPrimitive* prim = nullptr;
    int attrCount = 0;
    int groups[4] = {};
    std::string_view keys[4];
    const RowAccessor* accs[4] = {};
    bool batch = false, underscore = false;
    uint32_t vertices = 0;
  };

  bool Alike(const TilePrimitive& t, const Incoming& s) const {
    if (t.mode != s.prim->mode || t.attrCount != s.attrCount) return false;
    for (int i = 0; i < t.attrCount; ++i) {
      if (t.attrs[i].group != s.groups[i] || !SameName(t.attrs[i].key, s.keys[i])) return false;
      const TileAccessor& x = m_plan.accessors[t.attrs[i].accessor];
      int ct = m_plan.batchComponentType, type = 0;
      bool normalized = false;
      if (s.accs[i] != nullptr) {
        ct = s.accs[i]->componentType;
        type = s.accs[i]->type;
        normalized = s.accs[i]->normalized;
      }
      if (x.componentType != ct || x.type != type || x.normalized != normalized) return false;
    }
    return true;  // both index accessors are 16-bit (plain rows)
  }

  TilePrimitive* FindTarget(const Incoming& s) {
    if (!s.prim->hasMaterial) return nullptr;
    const MaterialTargets* targets = TargetsOf(s.prim->material);
    if (targets == nullptr) return nullptr;
    for (const auto& [mesh, p] : targets->prims) {
      TilePrimitive& t = m_plan.meshes[mesh].prims[p];
      const uint32_t have = m_plan.accessors[t.attrs[0].accessor].count;
      if (uint64_t{have} + s.vertices > kMaxMergedVertices) continue;
      if (Alike(t, s)) return &t;
    }
    return nullptr;
  }

  void CombineStored(TileAccessor& t, const double* lo, const double* hi, double offset) {
    for (int c = 0; c < t.comps; ++c) {
      t.min[c] = std::min(t.min[c], lo[c] + offset);
      t.max[c] = std::max(t.max[c], hi[c] + offset);
    }
  }

  void AppendAttribute(uint32_t row, TileAccessor& t, uint32_t tileIndex, const RowAccessor& a,
                       bool position) {
    bool dataBounds = false;
    Piece p = DataPiece(row, a, position, tileIndex, dataBounds);
    if (t.bounds) {
      if (dataBounds && t.componentType == 5126) {
        // filled in with the data
      } else if (a.bounds) {
        CombineStored(t, a.min, a.max, 0);
        p.accessor = kNone;
      } else {
        t.bounds = false;
      }
    }
    if (!t.bounds) p.accessor = kNone;
    AddPiece(t.view, p);
    m_plan.Touch(t.view);  // an appended view moves to the end of the body's list
    t.count += a.count;
  }

  void Append(uint32_t row, TilePrimitive& t, const Incoming& s, uint32_t batchId) {
    const uint32_t base = m_plan.accessors[t.attrs[0].accessor].count;
    auto attribute = [&](int group) {
      for (int i = 0; i < s.attrCount; ++i) {
        if (s.groups[i] != group) continue;
        const uint32_t ti = t.attrs[i].accessor;
        TileAccessor& ta = m_plan.accessors[ti];
        if (s.accs[i] != nullptr) {
          AppendAttribute(row, ta, ti, *s.accs[i], group == 0);
        } else {  // the batch id: no bounds on either side
          AddPiece(ta.view, BatchPiece(s.vertices, batchId));
          m_plan.Touch(ta.view);
          ta.count += s.vertices;
        }
      }
    };
    attribute(0);
    {
      const RowAccessor& a = m_rows.accessors[s.prim->indices];
      TileAccessor& ti = m_plan.accessors[t.indices];
      Piece p;
      p.kind = kIndices;
      p.src = m_rows.arena.data() + a.offset;
      p.size = a.length;
      p.param = base;
      AddPiece(ti.view, p);
      m_plan.Touch(ti.view);
      ti.count += a.count;
      if (ti.bounds && a.bounds)
        CombineStored(ti, a.min, a.max, base);
      else
        ti.bounds = false;
    }
    attribute(1);
    attribute(2);
    attribute(3);
  }

  TilePrimitive Move(uint32_t row, const Incoming& s, uint32_t batchId) {
    TilePrimitive t;
    t.mode = s.prim->mode;
    t.hasMaterial = s.prim->hasMaterial;
    t.material = s.prim->material;
    const RowAccessor& idx = m_rows.accessors[s.prim->indices];
    t.indices =
        AdoptAccessor(row, idx, m_plan.viewNames.Next(), m_plan.accessorNames.Next(), false, 34963);
    for (int i = 0; i < s.attrCount; ++i) {
      if (s.accs[i] != nullptr) {
        std::string view = m_plan.viewNames.Next();
        t.attrs[i] = {s.groups[i], s.keys[i],
                      AdoptAccessor(row, *s.accs[i], std::move(view), m_plan.accessorNames.Next(),
                                    s.groups[i] == 0, 34962)};
      } else {
        t.attrs[i] = BatchAttribute(s.vertices, batchId, s.underscore);
      }
      t.attrCount = i + 1;
    }
    return t;
  }

  bool LaterRow(uint32_t r, uint32_t batchId, bool& took) {
    const RowModel& row = m_rows.rows[r];
    TileMesh moved;
    for (uint32_t p = 0; p < row.primitiveCount; ++p) {
      const RowPrimitive& prim = m_rows.primitives[row.firstPrimitive + p];
      Incoming s;
      s.prim = &prim;
      for (uint32_t k = 0; k < prim.attributeCount; ++k) {
        const RowAttribute& a = m_rows.attributes[prim.firstAttribute + k];
        s.groups[s.attrCount] = a.group;
        s.keys[s.attrCount] = a.key;
        s.accs[s.attrCount] = &m_rows.accessors[a.accessor];
        ++s.attrCount;
      }
      s.vertices = s.accs[0]->count;
      if (prim.hasMaterial) {
        MaterialAnswer answer;
        if (!m_step(m_plan, prim, answer)) return false;
        if (answer.usesBatchId) {
          s.groups[s.attrCount] = 3;
          s.keys[s.attrCount] = answer.underscore ? "_BATCHID" : "BATCHID";
          s.accs[s.attrCount] = nullptr;
          ++s.attrCount;
          s.batch = true;
          s.underscore = answer.underscore;
          took = true;
        }
      }
      if (TilePrimitive* target = FindTarget(s)) {
        Append(r, *target, s, batchId);
        continue;
      }
      moved.prims.push_back(Move(r, s, batchId));
    }
    if (moved.prims.empty()) return true;  // the row's node held nothing more
    moved.name = m_plan.meshNames.Next();
    const auto mesh = static_cast<uint32_t>(m_plan.meshes.size());
    m_plan.meshes.push_back(std::move(moved));
    AddTargets(mesh);
    TileNode node;
    node.name = m_plan.nodeNames.Next();
    node.transform = &row;
    // Equal transforms fold into the first root, which then holds the mesh as well.
    if (SameTransform(*m_plan.nodes[0].transform, row)) {
      m_plan.nodes[0].meshes.push_back(mesh);
      return true;
    }
    node.meshes.push_back(mesh);
    m_plan.scene.push_back(static_cast<uint32_t>(m_plan.nodes.size()));
    m_plan.nodes.push_back(std::move(node));
    return true;
  }
};

}  // namespace

std::string FreshNames::Next() {
  std::string name;
  for (;; ++m_counter) {
    name = m_prefix + std::to_string(m_counter);
    if (std::find(m_stored.begin(), m_stored.end(), name) == m_stored.end()) break;
  }
  ++m_counter;
  return name;
}

uint32_t TilePlan::AddFixedView(const uint8_t* data, uint32_t size, uint32_t target) {
  TileView v;
  v.name = viewNames.Next();
  v.target = target;
  v.length = size;
  v.first = v.last = static_cast<uint32_t>(pieces.size());
  Piece p;
  p.kind = kFixed;
  p.src = data;
  p.size = size;
  pieces.push_back(p);
  const auto index = static_cast<uint32_t>(views.size());
  views.push_back(std::move(v));
  Touch(index);
  return index;
}

void TilePlan::OrderViews() {
  viewOrder.resize(views.size());
  for (uint32_t v = 0; v < views.size(); ++v) viewOrder[v] = v;
  std::sort(viewOrder.begin(), viewOrder.end(),
            [this](uint32_t a, uint32_t b) { return views[a].touched < views[b].touched; });
}

bool PlanTileMerge(const DirectRows& rows, const std::vector<uint8_t>& reframe,
                   const MaterialStep& material, TilePlan& plan) {
  if (rows.rows.empty()) return false;
  return Planner(rows, reframe, material, plan).Run();
}

}  // namespace nktiles::direct
