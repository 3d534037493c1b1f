// BuildDirectGlb: rows read into the arena, checked and planned, the materials added to the
// build's document, the binary filled and the JSON written. Any step that meets what it does not
// reproduce answers NULL before anything outside it changed.
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "body_kit/BuildErrors.h"
#include "direct/DirectGlb.h"
#include "direct/DirectWrite.h"
#include "materials/TileMaterials.h"
#include "nkcore/dataclass.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

using direct::DirectRows;

constexpr int kOwnerChars = 64;

std::atomic<bool> g_enabled{true};
std::atomic<uint64_t> g_built{0};

// The blob the object path would decode for this row, appended to the arena 8-aligned.
bool ReadRowBlob(CNkGeoRow* row, bool simplified, bool compiled, DirectRows& rows, size_t& at,
                 size_t& size) {
  CNkBlob* blob = nullptr;
  if (!simplified && compiled) row->GetValue(u"COMPMODEL", &blob);
  if (blob == nullptr) row->GetValue(simplified ? u"SIMPMODEL" : u"MODEL", &blob);
  if (blob == nullptr) return false;
  CNkRef<CNkBlob> held(blob);
  size = blob->GetLength();
  if (size == 0 || size > 0x7FFFFFF0u) return false;
  at = (rows.arena.size() + 7) & ~size_t{7};
  rows.arena.resize(at + size);
  size_t done = 0;
  while (done < size) {
    const int n = blob->GetData(rows.arena.data() + at + done, static_cast<int>(size - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool NeedsReframe(const direct::RowModel& row, const double tileEci[3]) {
  if (!row.hasEci) return true;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(row.eci[i] - tileEci[i]) > 0.001) return true;
  return false;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The material step of the direct path: the object path's AddMaterials, with a model of its own
// to take the views it makes (they join the plan in order). That model holds one probe primitive
// of the three attribute keys under the material's name, so the step's own pruning tells which
// attributes the technique reads (the object path drops the others: such rows are not plain).
class Materials {
 public:
  Materials(TileBuildContext& ctx, const DirectRows& rows, MaterialDocument& doc)
      : m_ctx(ctx), m_rows(rows), m_doc(doc), m_views(CNkGeoModel::Create()) {
    auto mesh = std::make_unique<CglTFMesh>();
    auto probe = std::make_unique<CglTFPrimitive>();
    m_probe = probe.get();
    mesh->AddPrimitive(std::move(probe));
    m_views->Meshes()->AddMesh(std::move(mesh));
  }

  bool Step(direct::TilePlan& plan, const direct::RowPrimitive& prim,
            direct::MaterialAnswer& answer) {
    const Known* known = nullptr;
    for (const Known& k : m_known) {
      if (k.name == prim.material) {
        known = &k;
        break;
      }
      if (SameNoCase(k.name, prim.material)) return false;
    }
    if (known == nullptr) {
      Known k;
      k.name = prim.material;
      if (!Add(plan, k)) return false;
      m_known.push_back(k);
      known = &m_known.back();
    }
    for (uint32_t i = 0; i < prim.attributeCount; ++i)
      if (!(known->reads & (1u << m_rows.attributes[prim.firstAttribute + i].group))) return false;
    answer.usesBatchId = known->usesBatchId;
    answer.underscore = known->underscore;
    return true;
  }

  // The body index of a view the document names.
  int ViewIndex(const std::string& name, const direct::BinaryOut& binary) const {
    const int i = m_views->BufferViews()->GetIndexByName(CNkString::FromUtf8(name).c_str());
    if (i < 0 || static_cast<size_t>(i) >= m_planViews.size()) return -1;
    return binary.position[m_planViews[static_cast<size_t>(i)]];
  }

 private:
  struct Known {
    std::string_view name;
    bool usesBatchId = false, underscore = false;
    uint32_t reads = 0;  // bit g: the technique reads the key of attribute group g
  };

  bool Add(direct::TilePlan& plan, Known& k) {
    const CNkString name = CNkString::FromUtf8(std::string(k.name));
    CglTFBufferViews* views = m_views->BufferViews();
    CglTFPrimitiveAttributes* probe = m_probe->Attributes();
    static const NkWChar* const kKeys[3] = {u"POSITION", u"NORMAL", u"TEXCOORD_0"};
    for (int g = 0; g < 3; ++g) {
      const auto group = static_cast<CglTFPrimitiveAttributes::EGroup>(g);
      while (probe->Count(group) > 0) probe->Remove(group, 0);
      probe->Add(group, u"probe", kKeys[g]);
    }
    m_probe->SetMaterial(name.c_str());
    const int before = views->Count();
    NkErrorHandle failure = 0;
    bool ok = false;
    {
      ErrorRedirect redirect(m_ctx.errorOut, &failure);
      ok = AddMaterials(m_ctx, m_views.get(), nullptr, name.c_str(), &k.usesBatchId, &k.underscore,
                        m_doc);
    }
    DropError(&failure);
    m_probe->SetMaterial(nullptr);
    if (!ok) return false;
    for (int g = 0; g < 3; ++g)
      if (probe->Count(static_cast<CglTFPrimitiveAttributes::EGroup>(g)) == 1) k.reads |= 1u << g;
    for (int i = before; i < views->Count(); ++i) {
      const CglTFBufferView* v = views->Item(i);
      m_planViews.push_back(plan.AddFixedView(v->Data(), v->ByteLength(), v->Target()));
    }
    return true;
  }

  TileBuildContext& m_ctx;
  const DirectRows& m_rows;
  MaterialDocument& m_doc;
  CNkRef<CNkGeoModel> m_views;
  CglTFPrimitive* m_probe = nullptr;
  std::vector<Known> m_known;
  std::vector<uint32_t> m_planViews;  // by view of m_views: the plan's view
};

// One read transaction for the whole build: the rows, materials and textures come from one
// snapshot, the read lock is taken once, and the kept materials can answer.
class OneRead {
 public:
  explicit OneRead(CNkTile* tile) {
    CNkRef<CNkTilesetTable> table(tile->TilesetTable());
    if (table) m_database.reset(table->GetDataSource());
    m_began = m_database && m_database->BeginRead();
  }
  ~OneRead() {
    if (m_began) m_database->EndRead();
  }
  OneRead(const OneRead&) = delete;
  OneRead& operator=(const OneRead&) = delete;

 private:
  CNkRef<CNkDBDataSource> m_database;
  bool m_began = false;
};

struct RowRecords {
  std::vector<InstanceRecord*> list;
  ~RowRecords() {
    for (InstanceRecord* r : list) delete r;
  }
};

}  // namespace

uint8_t* BuildDirectGlb(TileBuildContext& ctx, const CNkProCoordinateSystem& projected,
                        const double eci[3], const double lbh[3], bool simplified,
                        uint32_t* outLength, InstanceRecordArray& records) {
  if (!g_enabled.load(std::memory_order_relaxed) || ctx.version != kGltf2VersionCode || ctx.draco ||
      ctx.tile == nullptr || ctx.setOfTileset == nullptr || records.GetCount() != 0)
    return nullptr;
  const OneRead read(ctx.tile);
  CNkRef<CNkCursor> cursor(ctx.tile->GetRows(true));
  if (!cursor) return nullptr;
  DirectRows rows;
  RowRecords owned;
  std::vector<std::pair<size_t, size_t>> blobs;
  NkWChar ownerA[kOwnerChars], ownerB[kOwnerChars];
  while (CNkRow* next = cursor->NextRow()) {
    CNkRef<CNkRow> rowHolder(next);
    CNkGeoRow* row = nk_cast<CNkGeoRow>(next);
    if (row == nullptr) continue;
    size_t at = 0, size = 0;
    if (!ReadRowBlob(row, simplified, ctx.compiled, rows, at, size)) return nullptr;
    blobs.emplace_back(at, size);
    ownerA[0] = ownerB[0] = 0;
    row->GetOwner(ownerA, ownerB);
    owned.list.push_back(
        new InstanceRecord(static_cast<uint32_t>(row->GetObjId()), row->GetName(), ownerA, ownerB));
  }
  if (blobs.empty()) return nullptr;
  rows.rows.reserve(blobs.size());
  for (const auto& [at, size] : blobs)
    if (!direct::ReadPackedRow(rows, at, size)) return nullptr;
  std::vector<uint8_t> reframe(rows.rows.size());
  for (size_t r = 0; r < rows.rows.size(); ++r) reframe[r] = NeedsReframe(rows.rows[r], eci);

  MaterialDocument doc;
  Materials materials(ctx, rows, doc);
  direct::TilePlan plan;
  const direct::MaterialStep step =
      [&materials](direct::TilePlan& p, const direct::RowPrimitive& prim,
                   direct::MaterialAnswer& answer) { return materials.Step(p, prim, answer); };
  direct::BinaryOut binary;
  if (!direct::PlanTileMerge(rows, reframe, step, plan) ||
      !direct::FillTileBinary(rows, reframe, plan, eci, lbh, projected, binary)) {
    nkFreeMem(binary.bytes);
    ctx.materialBatchIdFlags.clear();
    return nullptr;
  }
  uint8_t* glb = direct::WriteTileGlb(
      plan, binary, [&](const std::string& name) { return materials.ViewIndex(name, binary); }, doc,
      eci, projected, outLength);
  nkFreeMem(binary.bytes);
  if (glb == nullptr) {
    *outLength = 0;
    ctx.materialBatchIdFlags.clear();
    return nullptr;
  }
  for (size_t r = 0; r < owned.list.size(); ++r) {
    if (plan.rowBatchIds[r] == direct::kNone) continue;
    records.Add(owned.list[r]);
    owned.list[r] = nullptr;
  }
  g_built.fetch_add(1, std::memory_order_relaxed);
  return glb;
}

void SetDirectPathEnabled(bool enabled) {
  g_enabled.store(enabled);
}

uint64_t DirectGlbCount() {
  return g_built.load();
}

}  // namespace nktiles
