// CNkGeoModel::SaveToGLTF2: the model as glTF 2.0 JSON (indices for references, material names
// as strings for the tile writer to resolve) and one binary of every view, 4-aligned.
#include "gltf_internal.h"
#include "nkfcu/NkJson.h"
#include "write_common.h"

namespace nkgltf {
namespace {

// Writes references as array positions, so each array has to follow the order of its collection,
// from which ModelIndex took the positions. SaveToGLTF2 calls PrepareSave before the builders,
// which is why accessor and view lookups are not tested again, while nodes filter their own
// children and meshes. Nodes are the one array that grows beyond its collection: surplus meshes
// get nodes of their own at the end.
Json WriteNodes(const CNkGeoModel& model, const ModelIndex& index) {
  const CglTFNodes& nodes = *model.constNodes();
  Json out = Json::array();
  std::vector<int> extraMeshes;  // meshes of the child nodes appended after all nodes
  for (int i = 0; i < nodes.Count(); ++i) {
    const CglTFNode* node = nodes.Item(i);
    Json n = Json::object();
    n["name"] = U8(node->Name());
    bool haveMesh = false;
    Json extraChildren = Json::array();
    for (int k = 0; k < node->MeshCount(); ++k) {
      int mesh = index.Mesh(node->GetMesh(k).c_str());
      if (mesh < 0) continue;
      // A glTF 2.0 node holds a single mesh, so the first one found stays on the node and the
      // others move to added children.
      if (!haveMesh) {
        n["mesh"] = mesh;
        haveMesh = true;
      } else {
        // The index is worked out before the node exists. With 3 nodes, if the first has meshes A,
        // B and C, A stays on it, and B and C become nodes 3 and 4.
        extraChildren.push_back(nodes.Count() + static_cast<int>(extraMeshes.size()));
        extraMeshes.push_back(mesh);
      }
    }
    Json children = Json::array();
    for (int k = 0; k < node->ChildrenCount(); ++k) {
      int child = index.Node(node->GetChildren(k).c_str());
      if (child >= 0) children.push_back(child);
    }
    for (auto& c : extraChildren) children.push_back(c);
    // Omitted when empty, because glTF 2.0 does not allow an empty children array.
    if (!children.empty()) n["children"] = std::move(children);
    WriteTransform(*node, n);
    out.push_back(std::move(n));
  }
  // Must run after all real nodes and in the order of extraMeshes, or the child indices given out
  // above would point at the wrong nodes. Having no transform, these nodes sit exactly where their
  // parent does.
  for (int mesh : extraMeshes) out.push_back(Json{{"mesh", mesh}});
  return out;
}

// Requires a model that passed CheckReferences; a missing accessor or Draco view would otherwise
// be written as -1.
Json WritePrimitive(const CglTFPrimitive& prim, const ModelIndex& index) {
  Json p = Json::object();
  p["attributes"] = PrimitiveAttributes(
      prim, [&](const CNkString& accessor) { return Json(index.Accessor(accessor.c_str())); });
  if (prim.Indices()) p["indices"] = index.Accessor(prim.Indices());
  if (prim.Material()) p["material"] = U8(CNkString(prim.Material()));
  p["mode"] = prim.Mode();
  if (prim.DracoBufferView())
    p["extensions"]["KHR_draco_mesh_compression"] = DracoExtension(prim, index);
  return p;
}

// The position in this array is the number that WriteNodes stores as a node's mesh, so no mesh may
// be skipped.
Json WriteMeshes(const CNkGeoModel& model, const ModelIndex& index) {
  Json out = Json::array();
  const CglTFMeshes& meshes = *model.constMeshes();
  for (int i = 0; i < meshes.Count(); ++i) {
    const CglTFMesh* mesh = meshes.Item(i);
    Json prims = Json::array();
    for (int p = 0; p < mesh->Count(); ++p) prims.push_back(WritePrimitive(*mesh->Item(p), index));
    out.push_back(Json{{"name", U8(mesh->Name())}, {"primitives", std::move(prims)}});
  }
  return out;
}

Json WriteViews(const CNkGeoModel& model, const BinaryLayout& layout) {
  Json out = Json::array();
  const CglTFBufferViews& views = *model.constBufferViews();
  for (int i = 0; i < views.Count(); ++i) {
    const CglTFBufferView* v = views.Item(i);
    Json j = Json::object();
    j["name"] = U8(v->Name());
    // The output has one buffer, so each view refers to index 0.
    j["buffer"] = 0;
    j["byteOffset"] = layout.offsets[static_cast<size_t>(i)];
    j["byteLength"] = v->ByteLength();
    if (v->Target()) j["target"] = v->Target();
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace
}  // namespace nkgltf

bool CNkGeoModel::SaveToGLTF2(CMyJsonObj*& json, uint8_t*& binary, uint32_t& binaryLength) {
  using namespace nkgltf;
  json = nullptr;
  binary = nullptr;
  binaryLength = 0;
  ModelIndex index(*this);
  BinaryLayout layout;
  if (!PrepareSave(*this, index, layout)) return false;
  Json root = Json::object();
  Json roots = Json::array();
  for (int i = 0; i < m_scene.Count(); ++i) {
    int node = index.Node(m_scene.Item(i).c_str());
    if (node >= 0) roots.push_back(node);
  }
  // glTF 2.0 forbids empty top-level arrays, so the scene pair and each array below are written
  // only when they have content.
  if (!roots.empty()) {
    root["scene"] = 0;
    // Json::array is spelled out because a braced list with one value may be taken as that value
    // and not as an array of one.
    root["scenes"] = Json::array({Json{{"nodes", std::move(roots)}}});
  }
  if (m_nodes.Count()) root["nodes"] = WriteNodes(*this, index);
  if (m_meshes.Count()) root["meshes"] = WriteMeshes(*this, index);
  if (m_accessors.Count()) root["accessors"] = Accessors2(*this, index);
  // The buffer is tied to the views: without any, the total is 0 and there is nothing to describe.
  if (m_views.Count()) {
    root["bufferViews"] = WriteViews(*this, layout);
    root["buffers"] = Json::array({Json{{"byteLength", layout.total}}});
  }
  FinishSave(*this, layout, std::move(root), json, binary, binaryLength);
  return true;
}
