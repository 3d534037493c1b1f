// Writing the glb form of a model blob (read back by blob_glb_decode.cpp): the model's own
// objects under their names, every view tight in one BIN chunk, and the extras of the object
// model (centres, matrix mode, block names, further mesh references of a node).
#include <cstring>
#include <unordered_map>

#include "gltf_internal.h"
#include "nkfcu/NkJson.h"
#include "write_common.h"

namespace nkgltf {
namespace {

// Writes the low byte first whatever the host's byte order: 20 becomes 14 00 00 00.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Refuses an accessor that reaches past its view. Views are written without a byteStride, so
// elements lie back to back and the end is simply offset + count * element size: offset 12 with 10
// elements of 12 bytes ends at 132. The view is used without a null test, so its name must
// resolve; EncodeGlb therefore runs CheckReferences first.
bool CheckRanges(const CNkGeoModel& model, std::string& err) {
  const CglTFAccessors& accessors = *model.constAccessors();
  for (int i = 0; i < accessors.Count(); ++i) {
    const CglTFAccessor* a = accessors.Item(i);
    if (!a->BufferView()) continue;
    const CglTFBufferView* v = model.constBufferViews()->GetBufferView(a->BufferView());
    // Widened to 64 bits before multiplying, so a large count cannot wrap round to a small end.
    uint64_t end =
        a->ByteOffset() + uint64_t{a->DataCount()} * static_cast<uint64_t>(a->ElementSize());
    if (end > v->ByteLength()) {
      err = "accessor " + U8(a->Name()) + " ends at " + std::to_string(end) + ", its view has " +
            std::to_string(v->ByteLength()) + " bytes";
      return false;
    }
  }
  return true;
}

// Walks the child links depth first with its own stack, so a deep hierarchy costs no call depth.
// State 0 is unseen, 1 is on the current path, 2 is finished. Meeting a 1 closes a cycle: for A >
// B > A, A is still 1 when B lists it. Meeting a 2 is fine, so a node shared by two parents
// passes.
bool CheckAcyclic(const CNkGeoModel& model, const ModelIndex& index, std::string& err) {
  const CglTFNodes& nodes = *model.constNodes();
  std::vector<uint8_t> state(static_cast<size_t>(nodes.Count()), 0);
  std::vector<std::pair<int, int>> stack;
  for (int start = 0; start < nodes.Count(); ++start) {
    if (state[static_cast<size_t>(start)]) continue;
    stack.push_back({start, 0});
    state[static_cast<size_t>(start)] = 1;
    while (!stack.empty()) {
      // Bound by reference so that next++ advances the entry on the stack and the walk resumes at
      // the following child. The push_back below may move the stack's storage, so neither name may
      // be used after it.
      auto& [node, next] = stack.back();
      const CglTFNode* n = nodes.Item(node);
      if (next < n->ChildrenCount()) {
        int child = index.Node(n->GetChildren(next++).c_str());
        // A child name that matches no node is skipped here, just as Nodes leaves it out of the
        // output.
        if (child < 0) continue;
        if (state[static_cast<size_t>(child)] == 1) {
          err = "node " + U8(nodes.Item(child)->Name()) + " is its own ancestor";
          return false;
        }
        if (state[static_cast<size_t>(child)] == 0) {
          state[static_cast<size_t>(child)] = 1;
          stack.push_back({child, 0});
        }
      } else {
        state[static_cast<size_t>(node)] = 2;
        stack.pop_back();
      }
    }
  }
  return true;
}

Json Nodes(const CNkGeoModel& model, const ModelIndex& index) {
  Json out = Json::array();
  const CglTFNodes& nodes = *model.constNodes();
  // One entry is written per node in collection order, because index.Node gives positions in that
  // collection and they serve as glTF node indices.
  for (int i = 0; i < nodes.Count(); ++i) {
    const CglTFNode* node = nodes.Item(i);
    Json n = Json::object();
    n["name"] = U8(node->Name());
    Json more = Json::array();
    bool first = true;
    for (int k = 0; k < node->MeshCount(); ++k) {
      int mesh = index.Mesh(node->GetMesh(k).c_str());
      if (mesh < 0) continue;
      // The first mesh that resolves becomes the glTF "mesh"; later ones go into nkMeshes by name.
      // With a missing, b at index 1 and c present, the node gets mesh 1 and nkMeshes ["c"].
      if (first) {
        n["mesh"] = mesh;
        first = false;
      } else {
        more.push_back(U8(node->GetMesh(k)));
      }
    }
    Json children = Json::array();
    for (int k = 0; k < node->ChildrenCount(); ++k) {
      int child = index.Node(node->GetChildren(k).c_str());
      if (child >= 0) children.push_back(child);
    }
    // glTF does not allow an empty children array, so the key is left out instead.
    if (!children.empty()) n["children"] = std::move(children);
    double m[16];
    if (node->Matrix(m)) n["matrix"] = Numbers(m, 16);
    if (node->Rotation(m)) n["rotation"] = Numbers(m, 4);
    if (node->Scale(m)) n["scale"] = Numbers(m, 3);
    if (node->Translation(m)) n["translation"] = Numbers(m, 3);
    if (!more.empty()) n["extras"]["nkMeshes"] = std::move(more);
    out.push_back(std::move(n));
  }
  return out;
}

// Besides the meshes this fills two outputs that the caller needs afterwards: materials gets one
// entry per distinct name, and draco turns true once a primitive has a Draco view.
Json Meshes(const CNkGeoModel& model, const ModelIndex& index, Json& materials, bool& draco) {
  std::unordered_map<std::u16string, int> materialIndex;
  Json out = Json::array();
  const CglTFMeshes& meshes = *model.constMeshes();
  for (int i = 0; i < meshes.Count(); ++i) {
    const CglTFMesh* mesh = meshes.Item(i);
    Json prims = Json::array();
    for (int k = 0; k < mesh->Count(); ++k) {
      const CglTFPrimitive* prim = mesh->Item(k);
      Json p = Json::object();
      p["attributes"] = PrimitiveAttributes(
          *prim, [&](const CNkString& accessor) { return Json(index.Accessor(accessor.c_str())); });
      if (prim->Indices()) p["indices"] = index.Accessor(prim->Indices());
      if (const NkWChar* m = prim->Material()) {
        // The size before the insertion is the index of the new material. Primitives with steel,
        // glass, steel get 0, 1, 0, and materials ends with two entries. The map spans all meshes,
        // so they share one list.
        auto [it, added] = materialIndex.emplace(m, static_cast<int>(materials.size()));
        if (added) materials.push_back(Json{{"name", U8(CNkString(m))}});
        p["material"] = it->second;
      }
      p["mode"] = prim->Mode();
      if (prim->DracoBufferView()) {
        draco = true;
        p["extensions"]["KHR_draco_mesh_compression"] = DracoExtension(*prim, index);
      }
      prims.push_back(std::move(p));
    }
    Json m = Json::object();
    m["name"] = U8(mesh->Name());
    m["primitives"] = std::move(prims);
    if (mesh->BlockName()) m["extras"]["nkBlockName"] = U8(CNkString(mesh->BlockName()));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

// Runs the checks, builds the JSON tree, then writes header, JSON chunk and BIN chunk. On failure
// err is set and out keeps its former content, since the bytes are swapped in only at the end.
bool EncodeGlb(const CNkGeoModel& model, std::vector<uint8_t>& out, std::string& err) {
  ModelIndex index(model);
  BinaryLayout layout;
  if (!CheckReferences(model, index, err) || !CheckRanges(model, err) ||
      !CheckAcyclic(model, index, err) || !LayoutViews(*model.constBufferViews(), layout, err))
    return false;
  Json root = Json::object();
  root["asset"] = Json{{"version", "2.0"}, {"generator", "NorkaCore"}};
  double c[3];
  Json nk = Json::object();
  if (model.ECICenter(c)) nk["eciCenter"] = Numbers(c, 3);
  if (model.LBHCenter(c)) nk["lbhCenter"] = Numbers(c, 3);
  if (model.GetIsMatMode()) nk["matMode"] = true;
  if (!nk.empty()) root["extras"]["nkModel"] = std::move(nk);
  Json roots = Json::array();
  for (int i = 0; i < model.constScene()->Count(); ++i) {
    int node = index.Node(model.constScene()->Item(i).c_str());
    if (node >= 0) roots.push_back(node);
  }
  if (!roots.empty()) {
    root["scene"] = 0;
    root["scenes"] = Json::array({Json{{"nodes", std::move(roots)}}});
  }
  if (model.constNodes()->Count()) root["nodes"] = Nodes(model, index);
  Json materials = Json::array();
  bool draco = false;
  // Has to run before the materials and extensionsUsed are written below, as both depend on what
  // Meshes collects.
  if (model.constMeshes()->Count()) root["meshes"] = Meshes(model, index, materials, draco);
  if (!materials.empty()) root["materials"] = std::move(materials);
  if (model.constAccessors()->Count()) root["accessors"] = Accessors2(model, index);
  const CglTFBufferViews& views = *model.constBufferViews();
  if (views.Count()) {
    Json jv = Json::array();
    for (int i = 0; i < views.Count(); ++i) {
      Json j = Json::object();
      j["name"] = U8(views.Item(i)->Name());
      j["buffer"] = 0;
      // The offset comes from the same layout that FillBinary uses below, so the JSON and the
      // chunk agree on where each view starts.
      j["byteOffset"] = layout.offsets[static_cast<size_t>(i)];
      j["byteLength"] = views.Item(i)->ByteLength();
      if (views.Item(i)->Target()) j["target"] = views.Item(i)->Target();
      jv.push_back(std::move(j));
    }
    root["bufferViews"] = std::move(jv);
    root["buffers"] = Json::array({Json{{"byteLength", layout.total}}});
  }
  // Listed as used, not as required: DecodeGlb refuses a blob with any entry in
  // extensionsRequired.
  if (draco) root["extensionsUsed"] = Json::array({"KHR_draco_mesh_compression"});

  std::string text;
  NkWriteJson(root, text);
  // Pads the JSON with spaces to a multiple of 4, which DecodeGlb insists on. 101 bytes get 3
  // spaces; 104 get none, thanks to the outer % 4.
  text.append((4 - text.size() % 4) % 4, ' ');
  bool bin = views.Count() > 0;
  // Counted in 64 bits, because the header's length field has only 32. With 104 bytes of text and
  // 48 of data the total is 12 + 8 + 104 + 8 + 48 = 180.
  uint64_t total = 12 + 8 + text.size() + (bin ? 8 + uint64_t{layout.total} : 0);
  if (total > 0xFFFFFFFFu) {
    err = "glb of " + std::to_string(total) + " bytes";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(total));
  PutLe32(bytes, 0x46546C67);  // "glTF"
  PutLe32(bytes, 2);
  PutLe32(bytes, static_cast<uint32_t>(total));
  PutLe32(bytes, static_cast<uint32_t>(text.size()));
  PutLe32(bytes, 0x4E4F534A);
  bytes.insert(bytes.end(), text.begin(), text.end());
  if (bin) {
    PutLe32(bytes, layout.total);
    PutLe32(bytes, 0x004E4942);
    size_t at = bytes.size();
    // The resize must come before data() is taken, as it may move the storage. New bytes are zero,
    // so gaps between views need no separate fill.
    bytes.resize(at + layout.total);
    FillBinary(views, layout, bytes.data() + at);
  }
  out.swap(bytes);
  return true;
}

}  // namespace nkgltf
