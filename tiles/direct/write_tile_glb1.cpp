// WriteTileGlb1: the glTF 1.0 JSON of the plan (dictionaries keyed by name, references by name,
// the binary as "binary_glTF") written straight into one reserved text, member for member as
// CNkGeoModel::SaveToJson writes it; the records and the material document follow as the object
// path adds them, the document's view names turned into the tile's.
#include <cmath>
#include <string>

#include "direct/DirectWrite.h"
#include "direct/JsonText.h"
#include "glb/GlbLayout.h"
#include "glb/GlbWriter.h"
#include "nkfcu/NkJson.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles::direct {
namespace {

void Accessors(const TilePlan& plan, Text& t) {
  t.Raw("\"accessors\":{");
  for (size_t i = 0; i < plan.accessors.size(); ++i) {
    const TileAccessor& a = plan.accessors[i];
    if (i) t.Raw(",");
    t.Str(a.name).Raw(":{\"bufferView\":").Str(plan.views[a.view].name);
    t.Raw(",\"byteOffset\":0,\"byteStride\":0,\"componentType\":")
        .Int(static_cast<uint64_t>(a.componentType));
    CountTypeBounds(a, t);
  }
  t.Raw("}");
}

void Views(const TilePlan& plan, const BinaryOut& binary, Text& t) {
  t.Raw(",\"bufferViews\":{");
  for (size_t i = 0; i < plan.viewOrder.size(); ++i) {
    const uint32_t v = plan.viewOrder[i];
    const TileView& view = plan.views[v];
    if (i) t.Raw(",");
    t.Str(view.name).Raw(":{\"buffer\":\"binary_glTF\",\"byteOffset\":").Int(binary.offsets[v]);
    t.Raw(",\"byteLength\":").Int(view.length);
    if (view.target) t.Raw(",\"target\":").Int(view.target);
    t.Raw("}");
  }
  t.Raw("},\"buffers\":{\"binary_glTF\":{\"type\":\"arraybuffer\",\"byteLength\":")
      .Int(binary.total)
      .Raw(",\"uri\":\"data:,\"}}");
}

void Meshes(const TilePlan& plan, Text& t) {
  t.Raw(",\"meshes\":{");
  for (size_t m = 0; m < plan.meshes.size(); ++m) {
    const TileMesh& mesh = plan.meshes[m];
    if (m) t.Raw(",");
    t.Str(mesh.name).Raw(":{\"name\":").Str(mesh.name).Raw(",\"primitives\":[");
    for (size_t p = 0; p < mesh.prims.size(); ++p) {
      const TilePrimitive& prim = mesh.prims[p];
      if (p) t.Raw(",");
      t.Raw("{\"attributes\":{");
      for (int i = 0; i < prim.attrCount; ++i) {  // keys are distinct
        if (i) t.Raw(",");
        t.Str(prim.attrs[i].key).Raw(":").Str(plan.accessors[prim.attrs[i].accessor].name);
      }
      t.Raw("},\"indices\":").Str(plan.accessors[prim.indices].name);
      if (prim.hasMaterial) t.Raw(",\"material\":").Str(prim.material);
      t.Raw(",\"mode\":").Int(static_cast<uint64_t>(prim.mode)).Raw("}");
    }
    t.Raw("]}");
  }
  t.Raw("}");
}

void Nodes(const TilePlan& plan, Text& t) {
  t.Raw(",\"nodes\":{");
  for (size_t i = 0; i < plan.nodes.size(); ++i) {
    const TileNode& node = plan.nodes[i];
    if (i) t.Raw(",");
    t.Str(node.name).Raw(":{\"name\":").Str(node.name).Raw(",\"children\":[],\"meshes\":[");
    for (size_t k = 0; k < node.meshes.size(); ++k) {
      if (k) t.Raw(",");
      t.Str(plan.meshes[node.meshes[k]].name);
    }
    t.Raw("]");
    Transform(*node.transform, t);
    t.Raw("}");
  }
  t.Raw("},\"scenes\":{\"defaultScene\":{\"nodes\":[");
  for (size_t i = 0; i < plan.scene.size(); ++i) {
    if (i) t.Raw(",");
    t.Str(plan.nodes[plan.scene[i]].name);
  }
  t.Raw("]}}");
}

size_t CountViewReferences(const Json& j) {
  size_t n = 0;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      n += (it.key() == "bufferView") + CountViewReferences(*it);
  } else if (j.is_array()) {
    for (const Json& e : j) n += CountViewReferences(e);
  }
  return n;
}

// The shaders' and embedded images' views renamed to the tile's; false when the document names a
// view anywhere else, or one the plan lacks.
bool RenameDocumentViews(Json& source, const TilePlan& plan, const PlanViewOf& planView) {
  size_t renamed = 0;
  for (const char* dict : {"shaders", "images"}) {
    auto d = source.find(dict);
    if (d == source.end() || !d->is_object()) continue;
    for (Json& entry : *d) {
      if (!entry.is_object()) continue;
      auto ext = entry.find("extensions");
      if (ext == entry.end() || !ext->is_object()) continue;
      auto binary = ext->find("KHR_binary_glTF");
      if (binary == ext->end() || !binary->is_object()) continue;
      auto view = binary->find("bufferView");
      if (view == binary->end()) continue;
      if (!view->is_string()) return false;
      const uint32_t v = planView(view->get_ref<const std::string&>());
      if (v == kNone) return false;
      *view = plan.views[v].name;
      ++renamed;
    }
  }
  return renamed == CountViewReferences(source);
}

}  // namespace

uint8_t* WriteTileGlb1(const TilePlan& plan, const BinaryOut& binary, const PlanViewOf& planView,
                       const MaterialDocument& doc, const double rtc[3],
                       const CNkProCoordinateSystem& projected, uint32_t* outLength) {
  Json source = doc.Json();
  if (!source.is_object()) return nullptr;
  // The document's members join the body's; one that names a member of the geometry would
  // replace it where it stands.
  for (const char* key : {"accessors", "bufferViews", "buffers", "meshes", "nodes", "scenes"})
    if (source.contains(key)) return nullptr;
  if (!RenameDocumentViews(source, plan, planView)) return nullptr;

  std::string text;
  text.reserve(4096 + 200 * (plan.accessors.size() + plan.views.size()));
  Text t(text);
  t.Raw("{");
  Accessors(plan, t);
  Views(plan, binary, t);
  Meshes(plan, t);
  Nodes(plan, t);

  Json rest = Json::object();
  const bool hasRtc = std::sqrt(rtc[0] * rtc[0] + rtc[1] * rtc[1] + rtc[2] * rtc[2]) > 0.001;
  if (hasRtc) rest["extensions"]["CESIUM_RTC"]["center"] = Json::array({rtc[0], rtc[1], rtc[2]});
  static const Json kNoSource = Json::object();
  FinishBodyJson(rest, false, hasRtc, false, kNoSource, projected);
  for (auto it = source.begin(); it != source.end(); ++it) rest[it.key()] = std::move(*it);
  AppendMembers(rest, text);
  std::string error;
  return PackGlb(1, text, binary.bytes, binary.total, outLength, error);
}

}  // namespace nktiles::direct
