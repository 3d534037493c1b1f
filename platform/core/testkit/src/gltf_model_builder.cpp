// GltfModelBuilder: writes the glb form of a model blob from a small description.
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkJson.h"

namespace nktest {
namespace {

using Json = nlohmann::ordered_json;

// Shifting instead of copying memory makes the result independent of the host's byte order:
// 0x46546C67 is written as 67 6C 54 46.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Sizes that are already a multiple of 4 stay as they are; 5 bytes grow to 8.
void Pad4(std::vector<uint8_t>& bin) {
  while (bin.size() % 4) bin.push_back(0);
}

// One component in its binary form.
void PutComponent(std::vector<uint8_t>& out, int componentType, double v) {
  // The bytes go out in the host's memory order, without the shifting that PutLe32 does.
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  // The casts truncate toward zero and do not clamp, so the caller must pass values that fit the
  // component type. A code that is not listed is written as a 4-byte float, like 5126.
  switch (componentType) {
    case 5120: {
      auto x = static_cast<int8_t>(v);
      put(&x, 1);
      break;
    }
    case 5121: {
      auto x = static_cast<uint8_t>(v);
      put(&x, 1);
      break;
    }
    case 5122: {
      auto x = static_cast<int16_t>(v);
      put(&x, 2);
      break;
    }
    case 5123: {
      auto x = static_cast<uint16_t>(v);
      put(&x, 2);
      break;
    }
    case 5125: {
      auto x = static_cast<uint32_t>(v);
      put(&x, 4);
      break;
    }
    default: {
      auto x = static_cast<float>(v);
      put(&x, 4);
      break;
    }
  }
}

// Bounds as the stored data reads back (floats widened, integers exact).
double Stored(int componentType, double v) {
  // A float attribute of 0.1 is read back as 0.10000000149011612, so a bound taken from the
  // original double would not match the data.
  return componentType == 5126 ? static_cast<double>(static_cast<float>(v)) : v;
}

}  // namespace

// Finds the mesh by a linear search and appends an empty one if the name is new, so the builder
// calls need no separate step to declare a mesh. Callers use the reference at once, because a mesh
// added later may move the stored ones.
GltfModelBuilder::Mesh& GltfModelBuilder::MeshNamed(const std::string& name) {
  for (auto& m : m_meshes)
    if (m.name == name) return m;
  m_meshes.push_back(Mesh{name, "", {}});
  return m_meshes.back();
}

GltfModelBuilder& GltfModelBuilder::EciCenter(Vec3 c) {
  m_eci = c;
  return *this;
}
GltfModelBuilder& GltfModelBuilder::LbhCenter(Vec3 c) {
  m_lbh = c;
  return *this;
}
GltfModelBuilder& GltfModelBuilder::MatMode(bool on) {
  m_matMode = on;
  return *this;
}
// Blob() reads this flag when it writes, so it covers the float attributes of all primitives,
// including those added before this call.
GltfModelBuilder& GltfModelBuilder::Interleave(bool on) {
  m_interleave = on;
  return *this;
}

// Builds 24 vertices, four for each face, because corners shared between faces could not carry a
// separate normal and texture coordinate for each face. Calling it again with the same mesh name
// adds another primitive to that mesh.
GltfModelBuilder& GltfModelBuilder::Box(std::string mesh, std::string material, Vec3 size,
                                        Vec3 offset, bool normals, bool uvs, int indexType) {
  Prim p;
  p.material = std::move(material);
  p.indexType = indexType;
  std::vector<double> pos, nor, tex;
  // Each face: its outward normal n and two axes u, v with u x v = n (counter-clockwise outside).
  static const int kFaces[6][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 1, 0, 1, 0},
                                   {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
                                   {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}};
  static const double kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const double half[3] = {size.x / 2, size.y / 2, size.z / 2};
  const double centre[3] = {offset.x, offset.y, offset.z};
  for (int f = 0; f < 6; ++f) {
    const int* n = kFaces[f];
    for (int c = 0; c < 4; ++c) {
      // The corner is the normal plus or minus the two axes, scaled by the half size and moved by
      // the centre. For size 2, 4, 6 at the origin, the first corner of the first face is (1, -1,
      // -1) scaled to (1, -2, -3).
      for (int k = 0; k < 3; ++k)
        pos.push_back(centre[k] +
                      half[k] * (n[k] + kCorner[c][0] * n[3 + k] + kCorner[c][1] * n[6 + k]));
      for (int k = 0; k < 3; ++k) nor.push_back(n[k]);
      tex.push_back((kCorner[c][0] + 1) / 2);
      // The second coordinate is flipped because glTF puts the texture origin at the top left:
      // corner (-1, -1) gets (0, 1) and corner (1, 1) gets (1, 0).
      tex.push_back((1 - kCorner[c][1]) / 2);
    }
    uint32_t b = static_cast<uint32_t>(f * 4);
    // The two triangles of a face share the diagonal from corner 0 to corner 2. Face 2 starts at
    // vertex 8 and gives 8, 9, 10 and 8, 10, 11, which keeps the counter-clockwise order.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(b + i);
  }
  // The order of these pushes is also the order inside an interleaved vertex: position at byte 0,
  // normal at 12, texture coordinate at 24.
  p.attrs.push_back(Attr{"POSITION", 5126, CglTFAccessor::VEC3, std::move(pos)});
  if (normals) p.attrs.push_back(Attr{"NORMAL", 5126, CglTFAccessor::VEC3, std::move(nor)});
  if (uvs) p.attrs.push_back(Attr{"TEXCOORD_0", 5126, CglTFAccessor::VEC2, std::move(tex)});
  if (!indexType) p.indices.clear();
  MeshNamed(mesh).prims.push_back(std::move(p));
  return *this;
}

GltfModelBuilder& GltfModelBuilder::Triangles(std::string mesh, std::string material,
                                              std::vector<Vec3> positions,
                                              std::vector<uint32_t> indices, int indexType) {
  Prim p;
  p.material = std::move(material);
  p.indexType = indexType;
  std::vector<double> pos;
  for (const auto& v : positions) pos.insert(pos.end(), {v.x, v.y, v.z});
  p.attrs.push_back(Attr{"POSITION", 5126, CglTFAccessor::VEC3, std::move(pos)});
  // With index type 0 the indices are dropped and Blob() writes no index accessor, so the
  // positions are then read three at a time.
  if (indexType) p.indices = std::move(indices);
  MeshNamed(mesh).prims.push_back(std::move(p));
  return *this;
}

GltfModelBuilder& GltfModelBuilder::Attribute(std::string mesh, int primitive, std::string key,
                                              int componentType, int dataType,
                                              std::vector<double> values) {
  // An unknown mesh name yields a mesh without primitives, so it ends in the same exception as a
  // bad primitive number. Primitives are numbered in the order of the Box and Triangles calls for
  // that mesh.
  Mesh& m = MeshNamed(mesh);
  if (primitive < 0 || static_cast<size_t>(primitive) >= m.prims.size())
    throw std::out_of_range("GltfModelBuilder::Attribute: no primitive " +
                            std::to_string(primitive) + " in mesh " + mesh);
  m.prims[static_cast<size_t>(primitive)].attrs.push_back(
      Attr{std::move(key), componentType, dataType, std::move(values)});
  return *this;
}

// This may be the first call for a mesh; the mesh then has an empty primitive list and just the
// block name.
GltfModelBuilder& GltfModelBuilder::BlockRef(std::string mesh, std::string blockName) {
  MeshNamed(mesh).block = std::move(blockName);
  return *this;
}

GltfModelBuilder& GltfModelBuilder::Node(std::string name, std::vector<std::string> meshes,
                                         std::vector<std::string> children, std::optional<Vec3> t,
                                         std::optional<std::array<double, 4>> r,
                                         std::optional<Vec3> s) {
  // NodeSpec takes the scale before the rotation, unlike the parameter list. Mesh and child names
  // are looked up only in Blob(), so a node may name children that are added after it.
  m_nodes.push_back(NodeSpec{std::move(name), std::move(meshes), std::move(children), t, s, r});
  return *this;
}

// An empty list is not the same as no call: it leaves the model without a scene, while without the
// call Blob() works out the roots itself.
GltfModelBuilder& GltfModelBuilder::Scene(std::vector<std::string> roots) {
  m_scene = std::move(roots);
  return *this;
}

std::vector<uint8_t> GltfModelBuilder::Blob(int form) const {
  // Only form 0 is written by hand below. Any other form takes a detour through Model(), which
  // calls Blob(0) and decodes it, so the recursion ends after one step. The model is released
  // before the result is checked, so the throw does not leak it.
  if (form != 0) {
    CNkGeoModel* model = Model();
    std::vector<uint8_t> out;
    bool ok = model->ToBlob(out, form);
    model->Release();
    if (!ok) throw std::runtime_error("GltfModelBuilder::Blob: ToBlob failed");
    return out;
  }
  Json root = Json::object();
  root["asset"] = {{"version", "2.0"}, {"generator", "nktest::GltfModelBuilder"}};
  Json nk = Json::object();
  if (m_eci) nk["eciCenter"] = {m_eci->x, m_eci->y, m_eci->z};
  if (m_lbh) nk["lbhCenter"] = {m_lbh->x, m_lbh->y, m_lbh->z};
  if (m_matMode) nk["matMode"] = true;
  if (!nk.empty()) root["extras"]["nkModel"] = nk;

  std::vector<uint8_t> bin;
  Json views = Json::array(), accessors = Json::array(), meshes = Json::array();
  Json materials = Json::array();
  std::map<std::string, int> materialIndex;
  // Call this right after appending the view's data, since the length is whatever was added since
  // start. It is taken before the padding: three 2-byte indices starting at 36 give a length of 6,
  // and the next view starts at 44. A zero stride or target is left out of the JSON.
  auto addView = [&](const std::string& name, size_t start, uint32_t target, uint32_t stride) {
    Json v = {
        {"name", name}, {"buffer", 0}, {"byteOffset", start}, {"byteLength", bin.size() - start}};
    if (stride) v["byteStride"] = stride;
    if (target) v["target"] = target;
    views.push_back(v);
    Pad4(bin);
    return static_cast<int>(views.size() - 1);
  };
  // Describes data that is already in bin; the values in the Attr serve only for the count and the
  // bounds.
  auto addAccessor = [&](const std::string& name, int view, size_t offset, const Attr& a) {
    size_t n = static_cast<size_t>(CglTFAccessor::ComponentCountOf(a.dataType));
    Json j = {{"name", name}, {"bufferView", view}};
    if (offset) j["byteOffset"] = offset;
    j["componentType"] = a.componentType;
    j["count"] = a.values.size() / n;
    j["type"] = CglTFAccessor::DataTypeName(a.dataType);
    // Without values the bounds would remain infinite, which JSON cannot express, so they are left
    // out.
    if (!a.values.empty()) {
      std::vector<double> lo(n, INFINITY), hi(n, -INFINITY);
      for (size_t i = 0; i < a.values.size(); ++i) {
        double v = Stored(a.componentType, a.values[i]);
        // The values lie flat, so i % n is the component: for a VEC3 holding 0, 5, 2, 1, 3, 4 the
        // minimum is 0, 3, 2 and the maximum 1, 5, 4.
        lo[i % n] = std::min(lo[i % n], v);
        hi[i % n] = std::max(hi[i % n], v);
      }
      j["min"] = lo;
      j["max"] = hi;
    }
    accessors.push_back(j);
    return static_cast<int>(accessors.size() - 1);
  };
  for (const Mesh& m : m_meshes) {
    Json prims = Json::array();
    for (size_t p = 0; p < m.prims.size(); ++p) {
      const Prim& prim = m.prims[p];
      std::string base = m.name + "_" + std::to_string(p) + "_";
      Json attrs = Json::object();
      std::vector<const Attr*> interleaved;
      for (const Attr& a : prim.attrs) {
        // Attributes that are not float keep a view of their own, even in interleaved mode.
        if (m_interleave && a.componentType == 5126) {
          interleaved.push_back(&a);
          continue;
        }
        size_t start = bin.size();
        for (double v : a.values) PutComponent(bin, a.componentType, v);
        int view = addView(base + a.key, start, 34962, 0);
        attrs[a.key] = addAccessor(base + a.key, view, 0, a);
      }
      if (!interleaved.empty()) {
        // The first attribute sets the vertex count for the shared view, so the others must hold
        // at least as many elements; the copy loop below indexes them by it.
        size_t count =
            interleaved[0]->values.size() /
            static_cast<size_t>(CglTFAccessor::ComponentCountOf(interleaved[0]->dataType));
        uint32_t stride = 0;
        for (const Attr* a : interleaved)
          stride += static_cast<uint32_t>(CglTFAccessor::ElementSizeOf(5126, a->dataType));
        size_t start = bin.size();
        for (size_t i = 0; i < count; ++i)
          for (const Attr* a : interleaved) {
            size_t n = static_cast<size_t>(CglTFAccessor::ComponentCountOf(a->dataType));
            for (size_t k = 0; k < n; ++k) PutComponent(bin, 5126, a->values[i * n + k]);
          }
        int view = addView(base + "interleaved", start, 34962, stride);
        // The offsets must run through the attributes in the order in which the loop above wrote
        // them. Position, normal and texture coordinate give 0, 12 and 24 with a stride of 32.
        size_t offset = 0;
        for (const Attr* a : interleaved) {
          attrs[a->key] = addAccessor(base + a->key, view, offset, *a);
          offset += static_cast<size_t>(CglTFAccessor::ElementSizeOf(5126, a->dataType));
        }
      }
      Json jp = {{"attributes", attrs}};
      if (prim.indexType) {
        size_t start = bin.size();
        // The indices pass through an Attr so that addAccessor can derive their count and bounds
        // as well. A double holds any 32-bit index exactly.
        Attr idx{"indices", prim.indexType, CglTFAccessor::SCALAR, {}};
        for (uint32_t i : prim.indices) idx.values.push_back(i);
        for (double v : idx.values) PutComponent(bin, prim.indexType, v);
        int view = addView(base + "indices", start, 34963, 0);
        jp["indices"] = addAccessor(base + "indices", view, 0, idx);
      }
      if (!prim.material.empty()) {
        // The size before the push is the index the new material will get. For a name seen before,
        // emplace changes nothing and returns the existing entry, so primitives share one
        // material.
        auto [it, added] = materialIndex.emplace(prim.material, static_cast<int>(materials.size()));
        if (added) materials.push_back({{"name", prim.material}});
        jp["material"] = it->second;
      }
      jp["mode"] = 4;
      prims.push_back(jp);
    }
    Json jm = {{"name", m.name}, {"primitives", prims}};
    if (!m.block.empty()) jm["extras"]["nkBlockName"] = m.block;
    meshes.push_back(jm);
  }
  // The position in m_meshes is also the index in the JSON array, because the loop above writes
  // one entry for each mesh in the same order.
  auto meshIndex = [&](const std::string& name) {
    for (size_t i = 0; i < m_meshes.size(); ++i)
      if (m_meshes[i].name == name) return static_cast<int>(i);
    throw std::out_of_range("GltfModelBuilder: no mesh " + name);
  };
  auto nodeIndex = [&](const std::string& name) {
    for (size_t i = 0; i < m_nodes.size(); ++i)
      if (m_nodes[i].name == name) return static_cast<int>(i);
    throw std::out_of_range("GltfModelBuilder: no node " + name);
  };
  Json nodes = Json::array();
  for (const NodeSpec& n : m_nodes) {
    Json jn = {{"name", n.name}};
    if (!n.meshes.empty()) jn["mesh"] = meshIndex(n.meshes[0]);
    if (!n.children.empty()) {
      Json c = Json::array();
      for (const auto& name : n.children) c.push_back(nodeIndex(name));
      jn["children"] = c;
    }
    if (n.r) jn["rotation"] = {(*n.r)[0], (*n.r)[1], (*n.r)[2], (*n.r)[3]};
    if (n.s) jn["scale"] = {n.s->x, n.s->y, n.s->z};
    if (n.t) jn["translation"] = {n.t->x, n.t->y, n.t->z};
    // A glTF node can refer to one mesh only, so the first goes into the standard field and the
    // rest are listed by name in the extras.
    if (n.meshes.size() > 1) {
      Json more = Json::array();
      for (size_t i = 1; i < n.meshes.size(); ++i) {
        // The index is thrown away; the call is there so that an unknown name raises the same
        // exception as it does for the first mesh.
        meshIndex(n.meshes[i]);
        more.push_back(n.meshes[i]);
      }
      jn["extras"]["nkMeshes"] = more;
    }
    nodes.push_back(jn);
  }
  // Without an explicit scene every node that is nobody's child is a root.
  std::vector<std::string> roots;
  if (m_scene) {
    roots = *m_scene;
  } else {
    // If A has the child B and C stands alone, the roots are A and C. Nodes that form a closed
    // ring have no root, and a model made up only of such nodes gets no scene.
    for (const NodeSpec& n : m_nodes) {
      bool child = false;
      for (const NodeSpec& o : m_nodes)
        for (const auto& c : o.children) child = child || c == n.name;
      if (!child) roots.push_back(n.name);
    }
  }
  if (!roots.empty()) {
    Json r = Json::array();
    for (const auto& name : roots) r.push_back(nodeIndex(name));
    root["scene"] = 0;
    // nlohmann reads a brace list of string-keyed pairs as an object, so Json::array spells out
    // that this is a list with one object in it.
    root["scenes"] = Json::array({Json{{"nodes", r}}});
  }
  // glTF does not allow empty top-level arrays, so each one is written only if it has entries.
  if (!nodes.empty()) root["nodes"] = nodes;
  if (!meshes.empty()) root["meshes"] = meshes;
  if (!materials.empty()) root["materials"] = materials;
  if (!accessors.empty()) root["accessors"] = accessors;
  if (!views.empty()) {
    root["bufferViews"] = views;
    root["buffers"] = Json::array({Json{{"byteLength", bin.size()}}});
  }
  std::string text;
  NkWriteJson(root, text);
  return MakeGlb(text, bin);
}

// Decodes the builder's own glb and hands the model to the caller, who must call Release() on it.
// The blob has to be form 0 here, since the other forms call this method.
CNkGeoModel* GltfModelBuilder::Model() const {
  std::vector<uint8_t> blob = Blob(0);
  CNkObject* err = new CNkObject();
  CNkGeoModel* model = CNkGeoModel::FromBlob(blob.data(), blob.size(), err);
  // The message is copied out before err is released.
  std::string why = model ? "" : CNkString(err->GetErrorMsg()).ToUtf8();
  err->Release();
  if (!model) throw std::runtime_error("GltfModelBuilder::Model: " + why);
  return model;
}

std::vector<uint8_t> GltfModelBuilder::ValidatorGlb() const {
  CNkGeoModel* model = Model();
  std::vector<uint8_t> out;
  // The model is released by hand, so an exception from the conversion has to be caught and passed
  // on.
  try {
    out = ValidatorGlbOf(model);
  } catch (...) {
    model->Release();
    throw;
  }
  model->Release();
  return out;
}

std::vector<uint8_t> MakeGlb(const std::string& json, const std::vector<uint8_t>& bin) {
  std::string text = json;
  // The outer % 4 turns a padding of 4 into 0: 10 bytes get 2 spaces, 12 bytes get none. Spaces
  // keep the text valid JSON, whereas the binary part is padded with zeros.
  text.append((4 - text.size() % 4) % 4, ' ');
  std::vector<uint8_t> padded = bin;
  Pad4(padded);
  // 20 is the 12-byte file header plus the 8-byte header of the JSON chunk. With 10 bytes of JSON
  // and 5 of data the total is 20 + 12 + 8 + 8 = 48. Without data the second chunk is left out
  // entirely.
  size_t total = 20 + text.size() + (padded.empty() ? 0 : 8 + padded.size());
  std::vector<uint8_t> out;
  out.reserve(total);
  PutLe32(out, 0x46546C67);  // "glTF"
  PutLe32(out, 2);
  PutLe32(out, static_cast<uint32_t>(total));
  // The chunk length counts the padding, so a reader that skips by it lands on the next chunk
  // header.
  PutLe32(out, static_cast<uint32_t>(text.size()));
  PutLe32(out, 0x4E4F534A);
  out.insert(out.end(), text.begin(), text.end());
  if (!padded.empty()) {
    PutLe32(out, static_cast<uint32_t>(padded.size()));
    PutLe32(out, 0x004E4942);
    out.insert(out.end(), padded.begin(), padded.end());
  }
  return out;
}

}  // namespace nktest
