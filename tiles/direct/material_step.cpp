// MaterialSteps: the live step through AddMaterials, and the steps kept with the connection.
#include <map>
#include <mutex>

#include "body_kit/BuildErrors.h"
#include "direct/MaterialStep.h"
#include "materials/TileMaterials.h"
#include "nkfcu/NkStringUtils.h"

namespace nktiles::direct {

// The result of one live step, for later builds with the same key. The vectors run in parallel:
// entry i is the material met as number i.
struct KeptMaterialStep {
  std::unique_ptr<MaterialDocument> doc;
  CNkRef<CNkGeoModel> views;
  std::vector<std::string> names;  // what the answers' names view
  std::vector<bool> usesBatchId, underscore;
  // Bit g is set when the material reads attribute group g.
  std::vector<uint32_t> reads;
  // Material i added the views from firstView[i] up to, but not including, endView[i].
  std::vector<int> firstView, endView;
  std::shared_ptr<BodyTails> tails;  // of bodies written with this step's document
};

namespace {

constexpr const char* kKey = "nktiles.direct.materials";
constexpr size_t kMaxSteps = 256;  // past it the kept steps start again

// The connection may be carried to another thread (a handle), so the map has its own lock.
class KeptSteps : public CNkObject {
  NK_DECLARE_CLASS(KeptSteps)
 public:
  // Guards version and steps.
  std::mutex mutex;
  // The data version that all entries in steps belong to.
  uint32_t version = 0;
  // Shared pointers, so a build that took a step can go on using it after another thread clears
  // the map.
  std::map<std::string, std::shared_ptr<const KeptMaterialStep>, std::less<>> steps;
};
NK_IMPLEMENT_CLASS(KeptSteps, CNkObject)

CNkRef<KeptSteps> StepsOf(CNkDBDataSource* database) {
  CNkRef<KeptSteps> steps(nk_cast<KeptSteps>(database->KeptObject(kKey)));
  if (steps) {
    steps->AddRef();  // KeptObject lends its pointer
  } else {
    steps.reset(new KeptSteps());
    database->KeepObject(kKey, steps.get());
  }
  return steps;
}

}  // namespace

MaterialSteps::MaterialSteps(TileBuildContext& ctx, const DirectRows& rows,
                             CNkDBDataSource* database, std::vector<std::string_view> names)
    : m_ctx(ctx), m_rows(rows), m_database(database) {
  // Texture files are written by the live step only; a kept step would skip them.
  if (m_database != nullptr && ctx.textureFolder == nullptr && ctx.setOfTileset != nullptr &&
      m_database->TransactionDataVersion(m_version)) {
    m_versioned = true;
    // The zero bytes keep the parts apart: without them the names "ab", "c" and "a", "bc" would
    // give one key. The names stand in order of first use, so another order is another key, which
    // Add relies on.
    m_key = std::to_string(ctx.setOfTileset->GetId()) + '\0' +
            CNkString(ctx.setOfTileset->MaterialTableName()).ToUtf8() + '\0' +
            (ctx.embed ? "e" : "u") + std::to_string(ctx.version);
    for (std::string_view n : names) {
      m_key += '\0';
      m_key += n;
    }
    CNkRef<KeptSteps> steps = StepsOf(m_database);
    std::lock_guard lock(steps->mutex);
    // Steps of another data version are passed over here; Keep is what clears them.
    if (steps->version == m_version) {
      auto at = steps->steps.find(m_key);
      if (at != steps->steps.end()) m_kept = at->second;
    }
  }
  if (m_kept) {
    m_tails = m_kept->tails;
    return;
  }
  // Without a data version the step is not kept, so there would be no later body to use the tails.
  if (m_versioned) m_tails = std::make_shared<BodyTails>();
  m_doc = std::make_unique<MaterialDocument>();
  m_views.reset(CNkGeoModel::Create());
  auto mesh = std::make_unique<CglTFMesh>();
  auto probe = std::make_unique<CglTFPrimitive>();
  // A plain pointer into m_views, which owns the mesh and through it the primitive.
  m_probe = probe.get();
  mesh->AddPrimitive(std::move(probe));
  m_views->Meshes()->AddMesh(std::move(mesh));
}

MaterialSteps::~MaterialSteps() = default;

const MaterialDocument& MaterialSteps::Document() const {
  return m_kept ? *m_kept->doc : *m_doc;
}

// Answers for one primitive and adds its material the first time it is met. False makes the caller
// give up the whole direct build.
bool MaterialSteps::Step(TilePlan& plan, const RowPrimitive& prim, MaterialAnswer& answer) {
  const Known* known = nullptr;
  for (const Known& k : m_known) {
    if (k.name == prim.material) {
      known = &k;
      break;
    }
    // Names that differ only in case are turned down: after "Wall", a primitive with "wall" ends
    // the build here.
    if (NkStringUtils::AsciiEqualNoCase(k.name, prim.material)) return false;
  }
  if (known == nullptr) {
    Known k;
    k.name = prim.material;
    if (!Add(plan, k)) return false;
    // Stored only after Add succeeded, because Add takes m_known.size() as the number of the new
    // material. The pointer is taken afterwards, since push_back may move the elements.
    m_known.push_back(k);
    known = &m_known.back();
  }
  // Each attribute of the primitive must be in a group the material reads. With groups 0 and 2
  // read, reads is 5, and an attribute of group 1 tests 5 & 2 = 0 and fails.
  for (uint32_t i = 0; i < prim.attributeCount; ++i)
    if (!(known->reads & (1u << m_rows.attributes[prim.firstAttribute + i].group))) return false;
  answer.usesBatchId = known->usesBatchId;
  answer.underscore = known->underscore;
  return true;
}

bool MaterialSteps::Add(TilePlan& plan, Known& k) {
  const CglTFBufferViews* views = nullptr;
  if (m_kept) {
    const size_t i = m_known.size();  // the kept step met its materials in this same order
    // The key holds the names in order of first use, so this fails only if the plan asks in some
    // other order.
    if (i >= m_kept->names.size() || m_kept->names[i] != k.name) return false;
    k.usesBatchId = m_kept->usesBatchId[i];
    k.underscore = m_kept->underscore[i];
    k.reads = m_kept->reads[i];
    k.firstView = m_kept->firstView[i];
    k.endView = m_kept->endView[i];
    views = m_kept->views->constBufferViews();
  } else {
    const CNkString name = CNkString::FromUtf8(std::string(k.name));
    CglTFPrimitiveAttributes* probe = m_probe->Attributes();
    static const NkWChar* const kKeys[3] = {u"POSITION", u"NORMAL", u"TEXCOORD_0"};
    for (int g = 0; g < 3; ++g) {
      // Put back to exactly one attribute per group, so what AddMaterials did to the probe for the
      // last material does not count for this one.
      const auto group = static_cast<CglTFPrimitiveAttributes::EGroup>(g);
      while (probe->Count(group) > 0) probe->Remove(group, 0);
      probe->Add(group, u"probe", kKeys[g]);
    }
    m_probe->SetMaterial(name.c_str());
    // Read before AddMaterials and again after it, so the two counts enclose the views this
    // material added.
    k.firstView = m_views->BufferViews()->Count();
    NkErrorHandle failure = 0;
    bool ok = false;
    {
      // Errors raised inside go to failure instead of the build's own error, and are dropped
      // below, since a refusal here is an ordinary answer. The block ends the redirect before
      // DropError.
      ErrorRedirect redirect(m_ctx.errorOut, &failure);
      ok = AddMaterials(m_ctx, m_views.get(), nullptr, name.c_str(), &k.usesBatchId, &k.underscore,
                        *m_doc);
    }
    DropError(&failure);
    m_probe->SetMaterial(nullptr);
    if (!ok) return false;
    // A group still holding its one attribute counts as read: if only the normal was removed, the
    // counts 1, 0, 1 give reads = 5.
    for (int g = 0; g < 3; ++g)
      if (probe->Count(static_cast<CglTFPrimitiveAttributes::EGroup>(g)) == 1) k.reads |= 1u << g;
    k.endView = m_views->BufferViews()->Count();
    views = m_views->constBufferViews();
  }
  // Materials come in order and each takes up where the last one ended, so m_planViews[i] is the
  // plan's view for view i of the model. PlanView depends on that.
  for (int i = k.firstView; i < k.endView; ++i) {
    const CglTFBufferView* v = views->Item(i);
    m_planViews.push_back(plan.AddFixedView(v->Data(), v->ByteLength(), v->Target()));
  }
  return true;
}

// Leads from a view's name to its number in the model and on to its number in the plan; kNone when
// the name is unknown or its view was not added to this plan.
uint32_t MaterialSteps::PlanView(const std::string& name) const {
  const CglTFBufferViews* views =
      m_kept ? m_kept->views->constBufferViews() : m_views->constBufferViews();
  const int i = views->GetIndexByName(CNkString::FromUtf8(name).c_str());
  if (i < 0 || static_cast<size_t>(i) >= m_planViews.size()) return kNone;
  return m_planViews[static_cast<size_t>(i)];
}

// The position comes from the last layout, so ask only after the Draco step, which drops views and
// lays out the rest anew.
int MaterialSteps::ViewIndex(const std::string& name, const BinaryOut& binary) const {
  const uint32_t v = PlanView(name);
  return v == kNone ? -1 : binary.position[v];
}

// Hands this build's step to later builds, so it belongs after the body is written. It does
// nothing when the step was itself a kept one or has no data version.
void MaterialSteps::Keep() {
  if (m_kept || !m_versioned) return;
  auto kept = std::make_shared<KeptMaterialStep>();
  for (const Known& k : m_known) {
    // Copied into strings of its own, since the kept step outlives this build's rows.
    kept->names.emplace_back(k.name);
    kept->usesBatchId.push_back(k.usesBatchId);
    kept->underscore.push_back(k.underscore);
    kept->reads.push_back(k.reads);
    kept->firstView.push_back(k.firstView);
    kept->endView.push_back(k.endView);
  }
  // m_doc and m_views are empty from here on; Document and PlanView work again once m_kept is set
  // below.
  kept->doc = std::move(m_doc);
  kept->views = std::move(m_views);
  kept->tails = m_tails;
  m_kept = kept;  // this build's answers go on from it
  CNkRef<KeptSteps> steps = StepsOf(m_database);
  std::lock_guard lock(steps->mutex);
  // The map holds one version at a time, so a differing one, or a full map, empties it before this
  // step goes in.
  if (steps->version != m_version || steps->steps.size() >= kMaxSteps) {
    steps->steps.clear();
    steps->version = m_version;
  }
  // If another build stored the same key meanwhile, its step is replaced; builds already holding
  // that one keep it alive.
  steps->steps[m_key] = std::move(kept);
}

}  // namespace nktiles::direct
