// CNkGeoModel::SaveToJson: the model as glTF 1.0 dictionaries keyed by object name, with the
// binary of KHR_binary_glTF ("binary_glTF"), laid out as for glTF 2.0.
#include "gltf_internal.h"
#include "nkfcu/NkJson.h"
#include "write_common.h"

namespace nkgltf {
namespace {

// Builds one dictionary per kind of object, with references kept as names; the index only tells
// whether a name exists. SaveToJson runs PrepareSave before any builder, so the view offsets are
// known and the accessor references of primitives are proven. It then assembles the root from the
// builders and leaves the RTC centre and the binary to FinishSave.
Json Accessors1(const CNkGeoModel& model, const ModelIndex& index) {
  Json out = Json::object();
  const CglTFAccessors& accessors = *model.constAccessors();
  for (int i = 0; i < accessors.Count(); ++i) {
    const CglTFAccessor* a = accessors.Item(i);
    Json j = Json::object();
    if (a->BufferView() && index.View(a->BufferView()) >= 0)
      j["bufferView"] = U8(CNkString(a->BufferView()));
    j["byteOffset"] = a->ByteOffset();
    // In glTF 1.0 a stride of zero means tightly packed elements.
    j["byteStride"] = 0;
    j["componentType"] = a->ComponentType();
    j["count"] = a->DataCount();
    j["type"] = CglTFAccessor::DataTypeName(a->DataType());
    if (a->HasMin()) j["min"] = Numbers(a->Min().data(), a->Min().size());
    if (a->HasMax()) j["max"] = Numbers(a->Max().data(), a->Max().size());
    AppendMember(out, U8(a->Name()), std::move(j));
  }
  return out;
}

Json Views1(const CNkGeoModel& model, const BinaryLayout& layout) {
  Json out = Json::object();
  const CglTFBufferViews& views = *model.constBufferViews();
  for (int i = 0; i < views.Count(); ++i) {
    const CglTFBufferView* v = views.Item(i);
    Json j = Json::object();
    j["buffer"] = "binary_glTF";
    // The offset comes from the layout by position, so this loop must walk the views in the order
    // LayoutViews did.
    j["byteOffset"] = layout.offsets[static_cast<size_t>(i)];
    j["byteLength"] = v->ByteLength();
    // glTF 1.0 knows only the two vertex-buffer targets; shader and image views carry none.
    if (v->Target()) j["target"] = v->Target();
    AppendMember(out, U8(v->Name()), std::move(j));
  }
  return out;
}

// Needs no index: CheckReferences has already resolved the index and attribute accessors, and a
// material is passed on by name without a check.
Json Meshes1(const CNkGeoModel& model) {
  Json out = Json::object();
  const CglTFMeshes& meshes = *model.constMeshes();
  for (int i = 0; i < meshes.Count(); ++i) {
    const CglTFMesh* mesh = meshes.Item(i);
    Json prims = Json::array();
    for (int k = 0; k < mesh->Count(); ++k) {
      const CglTFPrimitive* prim = mesh->Item(k);
      Json p = Json::object();
      p["attributes"] =
          PrimitiveAttributes(*prim, [](const CNkString& accessor) { return Json(U8(accessor)); });
      if (prim->Indices()) p["indices"] = U8(CNkString(prim->Indices()));
      if (prim->Material()) p["material"] = U8(CNkString(prim->Material()));
      p["mode"] = prim->Mode();
      prims.push_back(std::move(p));
    }
    std::string name = U8(mesh->Name());
    // The name is used twice, as dictionary key and as member, so it is copied here and not moved.
    // The braces become an object because each inner pair starts with a string.
    AppendMember(out, name, Json{{"name", name}, {"primitives", std::move(prims)}});
  }
  return out;
}

Json Nodes1(const CNkGeoModel& model, const ModelIndex& index) {
  Json out = Json::object();
  const CglTFNodes& nodes = *model.constNodes();
  for (int i = 0; i < nodes.Count(); ++i) {
    const CglTFNode* node = nodes.Item(i);
    std::string name = U8(node->Name());
    Json j = Json::object();
    j["name"] = name;
    Json children = Json::array();
    // CheckReferences does not look at nodes, so an unknown child is dropped here and does not
    // fail the save. The meshes below are treated the same way, and either array may end up empty
    // but is still written.
    for (int k = 0; k < node->ChildrenCount(); ++k)
      if (index.Node(node->GetChildren(k).c_str()) >= 0)
        children.push_back(U8(node->GetChildren(k)));
    j["children"] = std::move(children);
    Json meshes = Json::array();
    for (int k = 0; k < node->MeshCount(); ++k)
      if (index.Mesh(node->GetMesh(k).c_str()) >= 0) meshes.push_back(U8(node->GetMesh(k)));
    j["meshes"] = std::move(meshes);
    WriteTransform(*node, j);
    // Moving the name is fine at this point, because j already holds its own copy.
    AppendMember(out, std::move(name), std::move(j));
  }
  return out;
}

}  // namespace
}  // namespace nkgltf

// On success the caller receives a new JSON object and a binary of binaryLength bytes. On failure
// it gets false, and the reason is in the model's error status.
bool CNkGeoModel::SaveToJson(CMyJsonObj*& json, uint8_t*& binary, uint32_t& binaryLength) {
  using namespace nkgltf;
  // Cleared before anything can fail, so a false return leaves null pointers and a zero length.
  json = nullptr;
  binary = nullptr;
  binaryLength = 0;
  ModelIndex index(*this);
  BinaryLayout layout;
  if (!PrepareSave(*this, index, layout)) return false;
  Json root = Json::object();
  root["accessors"] = Accessors1(*this, index);
  root["bufferViews"] = Views1(*this, layout);
  // The key must match the buffer name that Views1 writes into each view. The length includes the
  // padding, and the URI is an empty data URI because the bytes are returned separately.
  root["buffers"] = Json{
      {"binary_glTF", {{"type", "arraybuffer"}, {"byteLength", layout.total}, {"uri", "data:,"}}}};
  root["meshes"] = Meshes1(*this);
  root["nodes"] = Nodes1(*this, index);
  Json roots = Json::array();
  // Scene entries that name no node are skipped; if none is left, the scene is written with an
  // empty node list.
  for (int i = 0; i < m_scene.Count(); ++i)
    if (index.Node(m_scene.Item(i).c_str()) >= 0) roots.push_back(U8(m_scene.Item(i)));
  root["scenes"] = Json{{"defaultScene", {{"nodes", std::move(roots)}}}};
  FinishSave(*this, layout, std::move(root), json, binary, binaryLength);
  return true;
}
