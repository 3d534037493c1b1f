// BuildDirectGlb: rows read into the arena, checked and planned, the materials added to the
// build's document, the binary filled and the JSON written. Any step that meets what it does not
// reproduce answers NULL before anything outside it changed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "body_kit/BuildErrors.h"
#include "direct/DirectGlb.h"
#include "direct/DirectWrite.h"
#include "direct/MaterialStep.h"
#include "merge/ModelMerge.h"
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

std::atomic<bool> g_enabled{true};
std::atomic<uint64_t> g_built{0};

// What the row read collects: each row's blob appended to the arena 8-aligned, and its record.
struct RowRead {
  DirectRows& rows;
  std::vector<std::pair<size_t, size_t>>& blobs;
  std::vector<InstanceRecord*>& records;
};

// One row: the blob the object path would decode for it, copied once from the row's step.
bool ReadRowBlob(void* context, const CNkTileObject& object) {
  auto& read = *static_cast<RowRead*>(context);
  const size_t size = object.modelLength;
  if (object.model == nullptr || size == 0 || size > 0x7FFFFFF0u) return false;
  const size_t at = (read.rows.arena.size() + 7) & ~size_t{7};
  read.rows.arena.resize(at + size);
  std::memcpy(read.rows.arena.data() + at, object.model, size);
  read.blobs.emplace_back(at, size);
  read.records.push_back(new InstanceRecord(static_cast<uint32_t>(object.objId), object.name,
                                            object.ownerType, object.ownerName));
  return true;
}

bool NeedsReframe(const direct::RowModel& row, const double tileEci[3]) {
  if (!row.hasEci) return true;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(row.eci[i] - tileEci[i]) > 0.001) return true;
  return false;
}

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
  CNkDBDataSource* Database() const { return m_database.get(); }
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
  const bool gltf2 = ctx.version == kGltf2VersionCode;
  if (!g_enabled.load(std::memory_order_relaxed) || (!gltf2 && ctx.version != kGltf1VersionCode) ||
      ctx.tile == nullptr || ctx.setOfTileset == nullptr || records.GetCount() != 0)
    return nullptr;
  const OneRead read(ctx.tile);
  DirectRows rows;
  RowRecords owned;
  std::vector<std::pair<size_t, size_t>> blobs;
  RowRead rowRead{rows, blobs, owned.list};
  if (!ctx.tile->ReadObjects(!simplified && ctx.compiled ? u"COMPMODEL" : nullptr,
                             simplified ? u"SIMPMODEL" : u"MODEL", ReadRowBlob, &rowRead) ||
      blobs.empty())
    return nullptr;
  rows.rows.reserve(blobs.size());
  for (const auto& [at, size] : blobs)
    if (!(size >= 4 && std::memcmp(rows.arena.data() + at, "glTF", 4) == 0
              ? direct::ReadGlbRow(rows, at, size)
              : direct::ReadPackedRow(rows, at, size)))
      return nullptr;
  std::vector<uint8_t> reframe(rows.rows.size());
  for (size_t r = 0; r < rows.rows.size(); ++r) reframe[r] = NeedsReframe(rows.rows[r], eci);

  std::vector<std::string_view> names;  // the materials in order of first use
  for (const direct::RowPrimitive& prim : rows.primitives)
    if (prim.hasMaterial && std::find(names.begin(), names.end(), prim.material) == names.end())
      names.push_back(prim.material);
  direct::MaterialSteps materials(ctx, rows, read.Database(), std::move(names));
  direct::TilePlan plan;
  plan.batchComponentType = BatchIdComponentType(ctx);
  const direct::MaterialStep step =
      [&materials](direct::TilePlan& p, const direct::RowPrimitive& prim,
                   direct::MaterialAnswer& answer) { return materials.Step(p, prim, answer); };
  direct::BinaryOut binary;
  // glTF 1.0 bodies take no Draco.
  bool compressed = false;
  if (!direct::PlanTileMerge(rows, reframe, step, plan) ||
      !direct::FillTileBinary(rows, reframe, plan, eci, lbh, projected, binary) ||
      (gltf2 && ctx.draco &&
       !direct::CompressTileDraco(plan, binary, materials.Document(), compressed))) {
    nkFreeMem(binary.bytes);
    ctx.materialBatchIdFlags.clear();
    return nullptr;
  }
  uint8_t* glb =
      gltf2 ? direct::WriteTileGlb(
                  plan, binary,
                  [&](const std::string& name) { return materials.ViewIndex(name, binary); },
                  materials.Document(), eci, projected, compressed, materials.Tails(), outLength)
            : direct::WriteTileGlb1(
                  plan, binary, [&](const std::string& name) { return materials.PlanView(name); },
                  materials.Document(), eci, projected, outLength);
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
  materials.Keep();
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
