// WriteTileGlb: the glTF 2.0 JSON of the plan written straight into one reserved text, member
// for member as the object path writes it (CNkGeoModel::SaveToGLTF2, the layer's number and
// escape rules); the material document's part and the body's records come after it from the
// same steps the object path takes, so both bodies match byte for byte.
#include <cmath>
#include <string>

#include "direct/BodyTail.h"
#include "direct/DirectWrite.h"
#include "direct/JsonText.h"
#include "glb/GlbLayout.h"
#include "glb/GlbWriter.h"
#include "nkfcu/NkJson.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles::direct {
namespace {

void Nodes(const TilePlan& plan, Text& t) {
  const size_t count = plan.nodes.size();
  std::vector<uint32_t> extraMeshes;
  t.Raw("\"nodes\":[");
  for (size_t i = 0; i < count; ++i) {
    const TileNode& node = plan.nodes[i];
    if (i) t.Raw(",");
    t.Raw("{\"name\":").Str(node.name);
    if (!node.meshes.empty()) t.Raw(",\"mesh\":").Int(node.meshes[0]);
    if (node.meshes.size() > 1) {
      t.Raw(",\"children\":[");
      for (size_t k = 1; k < node.meshes.size(); ++k) {
        if (k > 1) t.Raw(",");
        t.Int(count + extraMeshes.size());
        extraMeshes.push_back(node.meshes[k]);
      }
      t.Raw("]");
    }
    Transform(*node.transform, t);
    t.Raw("}");
  }
  for (uint32_t mesh : extraMeshes) t.Raw(",{\"mesh\":").Int(mesh).Raw("}");
  t.Raw("]");
}

// The material of a primitive as the document resolves it: its position among the document's
// materials, or its name when the document lacks it.
void Material(const Json& materials, std::string_view name, Text& t) {
  if (materials.is_object()) {
    uint64_t i = 0;
    for (auto it = materials.begin(); it != materials.end(); ++it, ++i)
      if (it.key() == name) {
        t.Int(i);
        return;
      }
  }
  t.Str(name);
}

// The attribute ids are the attributes' positions in group order (keys are distinct).
void Draco(const TilePrimitive& prim, const BinaryOut& binary, Text& t) {
  t.Raw(",\"extensions\":{\"KHR_draco_mesh_compression\":{\"bufferView\":")
      .Int(static_cast<uint64_t>(binary.position[prim.dracoView]))
      .Raw(",\"attributes\":{");
  uint64_t id = 0;
  for (int g = 0; g < 4; ++g)
    for (int i = 0; i < prim.attrCount; ++i)
      if (prim.attrs[i].group == g) {
        if (id) t.Raw(",");
        t.Str(prim.attrs[i].key).Raw(":").Int(id++);
      }
  t.Raw("}}}");
}

void Meshes(const TilePlan& plan, const BinaryOut& binary, const Json& materials, Text& t) {
  t.Raw(",\"meshes\":[");
  for (size_t m = 0; m < plan.meshes.size(); ++m) {
    const TileMesh& mesh = plan.meshes[m];
    if (m) t.Raw(",");
    t.Raw("{\"name\":").Str(mesh.name).Raw(",\"primitives\":[");
    for (size_t p = 0; p < mesh.prims.size(); ++p) {
      const TilePrimitive& prim = mesh.prims[p];
      if (p) t.Raw(",");
      t.Raw("{\"attributes\":{");
      for (int i = 0; i < prim.attrCount; ++i) {  // keys are distinct
        if (i) t.Raw(",");
        t.Str(prim.attrs[i].key).Raw(":").Int(prim.attrs[i].accessor);
      }
      t.Raw("},\"indices\":").Int(prim.indices);
      if (prim.hasMaterial) {
        t.Raw(",\"material\":");
        Material(materials, prim.material, t);
      }
      t.Raw(",\"mode\":").Int(static_cast<uint64_t>(prim.mode));
      if (prim.dracoView != kNone) Draco(prim, binary, t);
      t.Raw("}");
    }
    t.Raw("]}");
  }
  t.Raw("]");
}

void Accessors(const TilePlan& plan, const BinaryOut& binary, Text& t) {
  t.Raw(",\"accessors\":[");
  for (size_t i = 0; i < plan.accessors.size(); ++i) {
    const TileAccessor& a = plan.accessors[i];
    if (i) t.Raw(",");
    t.Raw("{\"name\":").Str(a.name);
    if (a.view != kNone)
      t.Raw(",\"bufferView\":").Int(static_cast<uint64_t>(binary.position[a.view]));
    t.Raw(",\"componentType\":").Int(static_cast<uint64_t>(a.componentType));
    if (a.normalized) t.Raw(",\"normalized\":true");
    CountTypeBounds(a, t);
  }
  t.Raw("]");
}

void Views(const TilePlan& plan, const BinaryOut& binary, Text& t) {
  t.Raw(",\"bufferViews\":[");
  for (size_t i = 0; i < plan.viewOrder.size(); ++i) {
    const uint32_t v = plan.viewOrder[i];
    const TileView& view = plan.views[v];
    if (i) t.Raw(",");
    t.Raw("{\"name\":").Str(view.name).Raw(",\"buffer\":0,\"byteOffset\":").Int(binary.offsets[v]);
    t.Raw(",\"byteLength\":").Int(view.length);
    if (view.target) t.Raw(",\"target\":").Int(view.target);
    t.Raw("}");
  }
  t.Raw("],\"buffers\":[{\"byteLength\":").Int(binary.total).Raw("}]");
}

}  // namespace

uint8_t* WriteTileGlb(const TilePlan& plan, const BinaryOut& binary, const ViewIndexOf& docViews,
                      const MaterialDocument& doc, const double rtc[3],
                      const CNkProCoordinateSystem& projected, bool compressed, BodyTails* tails,
                      uint32_t* outLength) {
  std::string text;
  text.reserve(4096 + 160 * (plan.accessors.size() + plan.views.size()));
  Text t(text);
  t.Raw("{");
  if (!plan.scene.empty()) {
    t.Raw("\"scene\":0,\"scenes\":[{\"nodes\":[");
    for (size_t i = 0; i < plan.scene.size(); ++i) {
      if (i) t.Raw(",");
      t.Int(plan.scene[i]);
    }
    t.Raw("]}],");
  }
  const Json& source = doc.Json();
  auto materials = source.find("materials");
  static const Json kNoMaterials;
  Nodes(plan, t);
  Meshes(plan, binary, materials != source.end() ? *materials : kNoMaterials, t);
  Accessors(plan, binary, t);
  Views(plan, binary, t);

  // What follows the geometry: the extensions, the material document's arrays and the records.
  const bool hasRtc = std::sqrt(rtc[0] * rtc[0] + rtc[1] * rtc[1] + rtc[2] * rtc[2]) > 0.001;
  const CNkGeoCoordinateSystem& geo = projected.GeoCS();
  const TailKey key{hasRtc,
                    compressed,
                    {geo.SemimajorAxis(), geo.InverseFlattening(), projected.CentralMeridian(),
                     projected.FalseEasting(), projected.FalseNorthing(), projected.ScaleFactor()}};
  const BodyTails::Writer write = [&](const ViewIndexOf& views, std::string& out) {
    Json rest = Json::object();
    if (hasRtc) rest["extensions"]["CESIUM_RTC"]["center"] = Json::array({rtc[0], rtc[1], rtc[2]});
    PrepareGltf2Json(views, rest, doc);
    FinishBodyJson(rest, true, hasRtc, compressed, source, projected);
    AppendMembers(rest, out);
  };
  if (tails == nullptr)
    write(docViews, text);
  else if (!tails->Append(key, rtc, docViews, text))
    tails->WriteAndKeep(key, rtc, docViews, write, text);
  std::string error;
  return PackGlb(2, text, binary.bytes, binary.total, outLength, error);
}

}  // namespace nktiles::direct
