// WriteTileGlb: the glTF 2.0 JSON of the plan, member for member as the object path writes it
// (CNkGeoModel::SaveToGLTF2, then the material document and the body's records).
#include <memory>
#include <string>

#include "direct/DirectWrite.h"
#include "glb/GlbLayout.h"
#include "glb/GlbWriter.h"
#include "nkfcu/NkJson.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles::direct {
namespace {

const char* const kTypeNames[] = {"SCALAR", "VEC2", "VEC3", "VEC4"};

Json Numbers(const double* v, size_t n) {
  Json a = Json::array();
  for (size_t i = 0; i < n; ++i) a.push_back(v[i]);
  return a;
}

Json Nodes(const TilePlan& plan) {
  Json out = Json::array();
  const int count = static_cast<int>(plan.nodes.size());
  std::vector<uint32_t> extraMeshes;
  for (const TileNode& node : plan.nodes) {
    Json n = Json::object();
    n["name"] = node.name;
    Json children = Json::array();
    for (size_t k = 0; k < node.meshes.size(); ++k) {
      if (k == 0) {
        n["mesh"] = node.meshes[0];
      } else {
        children.push_back(count + static_cast<int>(extraMeshes.size()));
        extraMeshes.push_back(node.meshes[k]);
      }
    }
    if (!children.empty()) n["children"] = std::move(children);
    const RowModel& t = *node.transform;
    if (t.trs & 1) {
      n["matrix"] = Numbers(t.matrix, 16);
    } else {
      if (t.trs & 2) n["rotation"] = Numbers(t.rotation, 4);
      if (t.trs & 4) n["scale"] = Numbers(t.scale, 3);
      if (t.trs & 8) n["translation"] = Numbers(t.translation, 3);
    }
    out.push_back(std::move(n));
  }
  for (uint32_t mesh : extraMeshes) out.push_back(Json{{"mesh", mesh}});
  return out;
}

Json Meshes(const TilePlan& plan) {
  Json out = Json::array();
  for (const TileMesh& mesh : plan.meshes) {
    Json prims = Json::array();
    for (const TilePrimitive& prim : mesh.prims) {
      Json p = Json::object();
      Json attrs = Json::object();
      for (int i = 0; i < prim.attrCount; ++i)
        attrs[std::string(prim.attrs[i].key)] = prim.attrs[i].accessor;  // keys are distinct
      p["attributes"] = std::move(attrs);
      p["indices"] = prim.indices;
      if (prim.hasMaterial) p["material"] = std::string(prim.material);
      p["mode"] = prim.mode;
      prims.push_back(std::move(p));
    }
    out.push_back(Json{{"name", mesh.name}, {"primitives", std::move(prims)}});
  }
  return out;
}

Json Accessors(const TilePlan& plan, const BinaryOut& binary) {
  Json out = Json::array();
  for (const TileAccessor& a : plan.accessors) {
    Json j = Json::object();
    j["name"] = a.name;
    j["bufferView"] = binary.position[a.view];
    j["componentType"] = a.componentType;
    if (a.normalized) j["normalized"] = true;
    j["count"] = a.count;
    j["type"] = kTypeNames[a.type];
    if (a.bounds) {
      j["min"] = Numbers(a.min, static_cast<size_t>(a.comps));
      j["max"] = Numbers(a.max, static_cast<size_t>(a.comps));
    }
    out.push_back(std::move(j));
  }
  return out;
}

Json Views(const TilePlan& plan, const BinaryOut& binary) {
  Json out = Json::array();
  for (uint32_t v : plan.viewOrder) {
    const TileView& view = plan.views[v];
    Json j = Json::object();
    j["name"] = view.name;
    j["buffer"] = 0;
    j["byteOffset"] = binary.offsets[v];
    j["byteLength"] = view.length;
    if (view.target) j["target"] = view.target;
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace

uint8_t* WriteTileGlb(const TilePlan& plan, const BinaryOut& binary, const ViewIndexOf& docViews,
                      const MaterialDocument& doc, const double rtc[3],
                      const CNkProCoordinateSystem& projected, uint32_t* outLength) {
  Json root = Json::object();
  if (!plan.scene.empty()) {
    Json roots = Json::array();
    for (uint32_t r : plan.scene) roots.push_back(r);
    root["scene"] = 0;
    root["scenes"] = Json::array({Json{{"nodes", std::move(roots)}}});
  }
  root["nodes"] = Nodes(plan);
  root["meshes"] = Meshes(plan);
  root["accessors"] = Accessors(plan, binary);
  root["bufferViews"] = Views(plan, binary);
  root["buffers"] = Json::array({Json{{"byteLength", binary.total}}});
  const bool hasRtc = std::sqrt(rtc[0] * rtc[0] + rtc[1] * rtc[1] + rtc[2] * rtc[2]) > 0.001;
  if (hasRtc) root["extensions"]["CESIUM_RTC"]["center"] = Json::array({rtc[0], rtc[1], rtc[2]});
  auto obj = std::make_unique<CMyJsonObj>();
  obj->Adopt(std::move(root));
  Json& json = obj->Json();
  PrepareGltf2Json(docViews, json, doc);
  FinishBodyJson(json, true, hasRtc, false, doc.Json(), projected);
  std::string text;
  obj->AppendUTF8Json(text);
  std::string error;
  return PackGlb(2, text, binary.bytes, binary.total, outLength, error);
}

}  // namespace nktiles::direct
