// nkmodeldb import, reading side: tinygltf parses the file; node transforms are baked into the
// vertices; every triangle primitive becomes a stored primitive with tight float views, 16-bit
// indices where the vertex count allows, and its material's name.
#include "import_gltf.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "nkcore/gltf.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nkmodeldb {
namespace {

using Mat4 = std::array<double, 16>;  // column order, as glTF

Mat4 Identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Computes a * b, so b acts on a point first and a second. The element at row r and column c is at
// index c * 4 + r; swapping the two would transpose the result.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += a[static_cast<size_t>(k * 4 + row)] * b[static_cast<size_t>(c * 4 + k)];
      r[static_cast<size_t>(c * 4 + row)] = s;
    }
  return r;
}

// The transform of a node relative to its parent. A full matrix wins over the separate parts;
// otherwise each missing part stays the identity, so a node with none of them leaves its children
// where they are.
Mat4 LocalOf(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    Mat4 m;
    for (size_t i = 0; i < 16; ++i) m[i] = n.matrix[i];
    return m;
  }
  Mat4 t = Identity(), r = Identity(), s = Identity();
  // In column order the fourth column starts at index 12, so the translation takes 12, 13 and 14.
  if (n.translation.size() == 3)
    t[12] = n.translation[0], t[13] = n.translation[1], t[14] = n.translation[2];
  if (n.rotation.size() == 4) {
    double x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
    // The rotation matrix of quaternion (x, y, z, w), written column by column. It holds for a
    // unit quaternion; the length is not corrected here. With z = w = 0.7071 the first column
    // becomes (0, 1, 0), a quarter turn that carries X onto Y.
    r = {1 - 2 * (y * y + z * z),
         2 * (x * y + z * w),
         2 * (x * z - y * w),
         0,
         2 * (x * y - z * w),
         1 - 2 * (x * x + z * z),
         2 * (y * z + x * w),
         0,
         2 * (x * z + y * w),
         2 * (y * z - x * w),
         1 - 2 * (x * x + y * y),
         0,
         0,
         0,
         0,
         1};
  }
  if (n.scale.size() == 3) s[0] = n.scale[0], s[5] = n.scale[1], s[10] = n.scale[2];
  // Scale acts first, then rotation, then translation, as glTF prescribes; another order would
  // scale or turn the offset too.
  return Multiply(t, Multiply(r, s));
}

// Elements of an accessor as doubles (normalised integers scaled to 0..1 or -1..1).
std::vector<double> ReadAccessor(const tinygltf::Model& m, int index, int& components) {
  if (index < 0 || static_cast<size_t>(index) >= m.accessors.size())
    throw std::runtime_error("accessor " + std::to_string(index) + " is missing");
  const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
  if (a.sparse.isSparse) throw std::runtime_error("sparse accessors are not imported");
  components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
  if (components <= 0 || size <= 0)
    throw std::runtime_error("accessor " + std::to_string(index) + " has an unknown type");
  std::vector<double> out(a.count * static_cast<size_t>(components), 0.0);
  // An accessor without a buffer view stands for zeros in glTF, and the vector is already filled
  // with them.
  if (a.bufferView < 0) return out;
  // The at() calls throw on a bad view or buffer index, including a negative one, which becomes a
  // huge size_t.
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<size_t>(a.bufferView));
  const tinygltf::Buffer& b = m.buffers.at(static_cast<size_t>(v.buffer));
  // A stride of 0 means tightly packed elements, for example 12 bytes for three floats.
  // Interleaved data gives its own larger stride.
  size_t stride = v.byteStride ? v.byteStride : static_cast<size_t>(components * size);
  size_t start = v.byteOffset + a.byteOffset;
  // The last element needs only its own bytes, not a whole stride. Ten elements of 12 bytes with
  // stride 16 need 9 * 16 + 12 = 156 bytes after the start; asking for 160 would refuse valid
  // interleaved data. The count of 0 is handled apart because count - 1 would wrap around.
  size_t need =
      a.count ? start + stride * (a.count - 1) + static_cast<size_t>(components * size) : start;
  if (need > v.byteOffset + v.byteLength || v.byteOffset + v.byteLength > b.data.size())
    throw std::runtime_error("accessor " + std::to_string(index) + " runs past its buffer");
  for (size_t i = 0; i < a.count; ++i)
    for (int c = 0; c < components; ++c) {
      // The values are copied out with memcpy below because p need not be aligned for its type.
      const unsigned char* p = &b.data[start + i * stride + static_cast<size_t>(c * size)];
      double value = 0;
      switch (a.componentType) {
        case 5120: {
          int8_t x;
          std::memcpy(&x, p, 1);
          // The signed range has one more negative value: -128 / 127 is about -1.008, so it is
          // clamped to -1.
          value = a.normalized ? std::max(x / 127.0, -1.0) : x;
          break;
        }
        case 5121:
          value = a.normalized ? *p / 255.0 : *p;
          break;
        case 5122: {
          int16_t x;
          std::memcpy(&x, p, 2);
          value = a.normalized ? std::max(x / 32767.0, -1.0) : x;
          break;
        }
        case 5123: {
          uint16_t x;
          std::memcpy(&x, p, 2);
          value = a.normalized ? x / 65535.0 : x;
          break;
        }
        case 5125: {
          uint32_t x;
          std::memcpy(&x, p, 4);
          value = x;
          break;
        }
        default: {
          float x;
          std::memcpy(&x, p, 4);
          value = x;
          break;
        }
      }
      out[i * static_cast<size_t>(components) + static_cast<size_t>(c)] = value;
    }
  return out;
}

// One triangle primitive, no longer tied to its node. pos holds three numbers a vertex; nor is
// empty or as long as pos; uv is empty or holds two numbers a vertex. AddMesh sees to it that each
// index is below the vertex count and that no primitive with an empty idx is passed on.
struct Prim {
  std::string mesh, material;
  std::vector<double> pos;  // world, ECEF
  std::vector<double> nor, uv;
  std::vector<uint32_t> idx;
};

// Replaces each byte found in bad, and each control character, by one underscore, so the length
// stays the same. Bytes from 0x80 up are kept unless listed, which leaves UTF-8 names whole.
std::string Sanitize(std::string s, const char* bad) {
  for (char& c : s)
    if (std::strchr(bad, c) || static_cast<unsigned char>(c) < 0x20) c = '_';
  return s;
}

// Reads one file: the constructor parses it, Read walks the scene into Prim lists, and Emit turns
// each list into a stored object. Materials and textures are added to m_into on the way, when a
// primitive first uses them. m_into may already hold the results of other files, so new names are
// checked against it, while the two maps are keyed by this file's own indices.
class FileReader {
 public:
  FileReader(const std::string& path, ImportedFiles& into) : m_into(into) {
    // The stem becomes part of object, material and texture names; "a.b c.glb" gives "a_b_c".
    m_stem = Sanitize(std::filesystem::path(path).stem().string(), "./\\: ");
    if (m_stem.empty()) m_stem = "model";
    tinygltf::TinyGLTF loader;
    // Images are kept as the file's own bytes; textures live in the database as image files.
    loader.SetImageLoader(
        [](tinygltf::Image* image, const int, std::string*, std::string*, int, int,
           const unsigned char* bytes, int size, void*) {
          image->image.assign(bytes, bytes + size);
          return true;
        },
        nullptr);
    std::string err, warn;
    bool binary = std::filesystem::path(path).extension() == ".glb";
    bool ok = binary ? loader.LoadBinaryFromFile(&m_model, &err, &warn, path)
                     : loader.LoadASCIIFromFile(&m_model, &err, &warn, path);
    if (!warn.empty()) m_into.warnings.push_back(path + ": " + warn);
    if (!ok) throw std::runtime_error(path + ": " + (err.empty() ? "not a glTF file" : err));
    // This extension keeps the vertices small by moving a common centre out of them. AddMesh adds
    // it back to each position; without the extension it stays zero.
    auto rtc = m_model.extensions.find("CESIUM_RTC");
    if (rtc != m_model.extensions.end() && rtc->second.Has("center")) {
      const tinygltf::Value& c = rtc->second.Get("center");
      for (int i = 0; i < 3 && static_cast<size_t>(i) < c.ArrayLen(); ++i)
        m_rtc[static_cast<size_t>(i)] = c.Get(i).GetNumberAsDouble();
    }
  }

  // With perNode each root node of the scene becomes an object of its own, its children included;
  // otherwise the whole scene is one object named after the file.
  void Read(bool perNode) {
    // A negative default scene means that the file names none, and the first scene is taken. If
    // that does not exist either, there are no roots.
    int scene = m_model.defaultScene >= 0 ? m_model.defaultScene : 0;
    std::vector<int> roots;
    if (static_cast<size_t>(scene) < m_model.scenes.size())
      roots = m_model.scenes[static_cast<size_t>(scene)].nodes;
    if (perNode) {
      for (size_t i = 0; i < roots.size(); ++i) {
        std::vector<Prim> prims;
        Walk(roots[i], Identity(), prims, 0);
        // Walk has already thrown if the root index was out of range, so this lookup must come
        // after it.
        const std::string& n = m_model.nodes[static_cast<size_t>(roots[i])].name;
        Emit(n.empty() ? m_stem + "_" + std::to_string(i) : n, prims);
      }
    } else {
      std::vector<Prim> prims;
      for (int r : roots) Walk(r, Identity(), prims, 0);
      Emit(m_stem, prims);
    }
  }

 private:
  tinygltf::Model m_model;
  ImportedFiles& m_into;
  std::string m_stem;
  std::array<double, 3> m_rtc{0, 0, 0};
  std::map<int, std::string> m_materials, m_textures;

  // Adds the primitives of a node and of its whole subtree to out. The depth limit also ends a
  // chain of nodes that leads back to itself, which would otherwise recurse until the stack is
  // gone.
  void Walk(int index, const Mat4& parent, std::vector<Prim>& out, int depth) {
    if (index < 0 || static_cast<size_t>(index) >= m_model.nodes.size() || depth > 64)
      throw std::runtime_error("node " + std::to_string(index) + " is missing or nested too deep");
    const tinygltf::Node& n = m_model.nodes[static_cast<size_t>(index)];
    // The parent stands on the left, so a vertex goes through its own node's transform first and
    // through the root's last.
    Mat4 world = Multiply(parent, LocalOf(n));
    if (n.mesh >= 0 && static_cast<size_t>(n.mesh) < m_model.meshes.size())
      AddMesh(m_model.meshes[static_cast<size_t>(n.mesh)], world, out);
    for (int c : n.children) Walk(c, world, out, depth + 1);
  }

  void AddMesh(const tinygltf::Mesh& mesh, const Mat4& w, std::vector<Prim>& out) {
    for (const tinygltf::Primitive& p : mesh.primitives) {
      // A mode of -1 is treated as triangles, like 4. Other modes, strips and fans among them, are
      // skipped with a warning and are not converted.
      if (p.mode != 4 && p.mode != -1) {
        m_into.warnings.push_back(m_stem + ": a primitive of mode " + std::to_string(p.mode) +
                                  " is skipped");
        continue;
      }
      auto position = p.attributes.find("POSITION");
      if (position == p.attributes.end()) continue;
      Prim prim;
      prim.mesh = mesh.name;
      prim.material = MaterialName(p.material);
      int comps = 0;
      std::vector<double> pos = ReadAccessor(m_model, position->second, comps);
      if (comps != 3) throw std::runtime_error("POSITION is not three-component");
      size_t n = pos.size() / 3;
      for (size_t i = 0; i < n; ++i) {
        const double* v = &pos[i * 3];
        // Positions stay in double up to StoredModel. At earth-centred distances of about 6.4
        // million metres neighbouring floats are half a metre apart. The file's centre is added
        // after the node transform, so node rotations do not turn it.
        for (int r = 0; r < 3; ++r)
          prim.pos.push_back(w[static_cast<size_t>(r)] * v[0] +
                             w[static_cast<size_t>(4 + r)] * v[1] +
                             w[static_cast<size_t>(8 + r)] * v[2] + w[static_cast<size_t>(12 + r)] +
                             m_rtc[static_cast<size_t>(r)]);
      }
      auto normal = p.attributes.find("NORMAL");
      if (normal != p.attributes.end()) {
        std::vector<double> nor = ReadAccessor(m_model, normal->second, comps);
        // Normals whose count or type does not fit the positions are dropped and the primitive is
        // kept without them; texture coordinates below are treated the same way.
        if (comps == 3 && nor.size() == pos.size()) {
          // Normals go with the inverse transpose; for the rotations and uniform scales of real
          // scenes the upper 3 x 3 block followed by normalisation is the same.
          for (size_t i = 0; i < n; ++i) {
            double t[3];
            for (int r = 0; r < 3; ++r)
              t[r] = w[static_cast<size_t>(r)] * nor[i * 3] +
                     w[static_cast<size_t>(4 + r)] * nor[i * 3 + 1] +
                     w[static_cast<size_t>(8 + r)] * nor[i * 3 + 2];
            double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            // A zero normal stays zero instead of being divided by a zero length.
            for (double x : t) prim.nor.push_back(len > 0 ? x / len : 0);
          }
        }
      }
      auto uv = p.attributes.find("TEXCOORD_0");
      if (uv != p.attributes.end()) {
        std::vector<double> t = ReadAccessor(m_model, uv->second, comps);
        if (comps == 2 && t.size() == n * 2) prim.uv = std::move(t);
      }
      if (p.indices >= 0) {
        std::vector<double> idx = ReadAccessor(m_model, p.indices, comps);
        for (double i : idx) {
          // Checked here so that no stored index can point past the vertices. Doubles hold every
          // 32-bit integer exactly, so the detour through ReadAccessor loses nothing.
          if (i >= static_cast<double>(n))
            throw std::runtime_error("an index is past the vertices");
          prim.idx.push_back(static_cast<uint32_t>(i));
        }
      } else {
        // A primitive without indices uses its vertices in file order, so it gets 0, 1, 2 and so
        // on; what is stored is therefore indexed in each case.
        for (size_t i = 0; i < n; ++i) prim.idx.push_back(static_cast<uint32_t>(i));
      }
      if (!prim.idx.empty()) out.push_back(std::move(prim));
    }
  }

  // Answers the name under which the material is stored, and adds the material to m_into on its
  // first use in this file. Primitives sharing an index thus share one entry, and materials that
  // nothing uses are not imported. An empty result means no material, and StoredModel then sets
  // none.
  std::string MaterialName(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_model.materials.size()) return "";
    auto it = m_materials.find(index);
    if (it != m_materials.end()) return it->second;
    const tinygltf::Material& mat = m_model.materials[static_cast<size_t>(index)];
    std::string base = Sanitize(mat.name, "\\");
    if (base.empty()) base = m_stem + "_material" + std::to_string(index);
    std::string name = base;
    // With base "wood" and stem "house" the names tried are "wood", "wood_house", "wood_house3",
    // "wood_house4", until one is free.
    for (int k = 2; Taken(name); ++k) name = base + "_" + m_stem + (k > 2 ? std::to_string(k) : "");
    ImportedMaterial im;
    im.name = name;
    const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
    for (size_t i = 0; i < 4 && i < f.size(); ++i) im.color[i] = f[i];
    int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
    if (tex >= 0) im.texture = TextureName(tex);
    m_into.materials.push_back(im);
    m_materials[index] = name;
    return name;
  }

  bool Taken(const std::string& name) const {
    for (const auto& m : m_into.materials)
      if (m.name == name) return true;
    return false;
  }

  // Works like MaterialName, but answers nothing if the texture, its image or the image bytes are
  // absent; the material then keeps only its colour. The index must not be negative, which
  // MaterialName checks before the call.
  std::optional<std::string> TextureName(int index) {
    if (static_cast<size_t>(index) >= m_model.textures.size()) return std::nullopt;
    auto it = m_textures.find(index);
    if (it != m_textures.end()) return it->second;
    const tinygltf::Texture& t = m_model.textures[static_cast<size_t>(index)];
    if (t.source < 0 || static_cast<size_t>(t.source) >= m_model.images.size()) return std::nullopt;
    const tinygltf::Image& img = m_model.images[static_cast<size_t>(t.source)];
    if (img.image.empty()) return std::nullopt;
    std::string ext = img.mimeType == "image/png" ? "png" : "jpg";
    if (!img.uri.empty()) {
      std::string e = std::filesystem::path(img.uri).extension().string();
      if (e == ".png" || e == ".PNG") ext = "png";
    }
    // Texture names hold no ".", "/", "\" or ":" and stay short: name + "." + extension < 64.
    std::string base =
        Sanitize(m_stem + "_" + (img.name.empty() ? std::to_string(t.source) : img.name), "./\\: ");
    // The cut comes before the number is added, so the suffix survives it: 40 bytes, "_12" and
    // ".jpg" make 47.
    if (base.size() > 40) base.resize(40);
    std::string name = base;
    // Tries the base itself, then base_2, base_3 and so on, against the textures of all files
    // gathered in m_into.
    for (int k = 2;; ++k) {
      bool taken = false;
      for (const auto& x : m_into.textures) taken = taken || x.name == name;
      if (!taken) break;
      name = base + "_" + std::to_string(k);
    }
    ImportedTexture it2;
    it2.name = name;
    it2.imageName = name + "." + ext;
    it2.image = img.image;
    if (t.sampler >= 0 && static_cast<size_t>(t.sampler) < m_model.samplers.size()) {
      const tinygltf::Sampler& s = m_model.samplers[static_cast<size_t>(t.sampler)];
      // Filters are taken over only if the file sets them; otherwise the defaults of
      // ImportedTexture stand. The wrap modes are copied as they are.
      if (s.magFilter > 0) it2.mag = s.magFilter;
      if (s.minFilter > 0) it2.min = s.minFilter;
      it2.wrapS = s.wrapS;
      it2.wrapT = s.wrapT;
    }
    m_into.textures.push_back(std::move(it2));
    m_textures[index] = name;
    return name;
  }

  // Makes one object from the primitives: its extent in longitude, latitude and height, its
  // origin, and the model blob relative to that origin. An empty list gives a warning and no
  // object.
  void Emit(const std::string& name, const std::vector<Prim>& prims) {
    if (prims.empty()) {
      m_into.warnings.push_back(name + ": no triangles, no object");
      return;
    }
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Prim& p : prims)
      for (size_t i = 0; i < p.pos.size(); ++i) {
        // Coordinates are stored as x, y, z in turn, so i % 3 selects the axis.
        lo[i % 3] = std::min(lo[i % 3], p.pos[i]);
        hi[i % 3] = std::max(hi[i % 3], p.pos[i]);
      }
    ImportedObject obj;
    obj.name = name;
    double w = 1e9, s = 1e9, e = -1e9, n = -1e9, h0 = 1e300, h1 = -1e300;
    for (const Prim& p : prims)
      for (size_t i = 0; i < p.pos.size(); i += 3) {
        double lon, lat, h;
        // The extent needs each vertex converted: the earth-centred box is not aligned with
        // longitude, latitude and height, so its corners would give wrong limits.
        CNkGeoCoordinateSystem::ECI2LonLat(p.pos[i], p.pos[i + 1], p.pos[i + 2], lon, lat, h);
        w = std::min(w, lon), e = std::max(e, lon), s = std::min(s, lat), n = std::max(n, lat);
        h0 = std::min(h0, h), h1 = std::max(h1, h);
      }
    obj.extent = {w, s, e, n, h0, h1};
    double lon, lat, h;
    // Only the longitude and latitude of the box centre are used. The height comes from h0, the
    // lowest vertex, so the origin lies below the middle of the object at its bottom level.
    CNkGeoCoordinateSystem::ECI2LonLat((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2,
                                       (lo[2] + hi[2]) / 2, lon, lat, h);
    obj.lon = lon;
    obj.lat = lat;
    double c[3];
    CNkGeoCoordinateSystem::LonLat2ECI(lon, lat, h0, c[0], c[1], c[2]);
    // The same origin is passed twice, as earth-centred coordinates and as longitude, latitude and
    // height; the two must agree, since vertices are stored relative to the first.
    obj.blob = StoredModel(prims, c, std::array<double, 3>{lon, lat, h0});
    m_into.objects.push_back(std::move(obj));
  }

  // Copies the bytes into a buffer of the core's allocator, so the caller's vector may end right
  // after the call. The result is the name by which an accessor refers to the new view.
  static CNkString View(CNkGeoModel& m, const void* bytes, size_t n, uint32_t target) {
    auto* data = static_cast<uint8_t*>(NkAnswerAlloc(n));
    if (n) std::memcpy(data, bytes, n);
    return m.BufferViews()->AddBufferView(
        std::make_unique<CglTFBufferView>(data, static_cast<uint32_t>(n), true, target));
  }

  // Stores a float array as one accessor over a tight view of its own. The element count is
  // derived from the type: 300 floats as VEC3 are 100 elements, so v must hold whole elements.
  static CNkString Floats(CNkGeoModel& m, const std::vector<float>& v, int type, bool bounds) {
    auto a = std::make_unique<CglTFAccessor>();
    a->SetComponentType(5126);
    a->SetDataType(type);
    size_t comps = static_cast<size_t>(CglTFAccessor::ComponentCountOf(type));
    a->SetDataCount(static_cast<uint32_t>(v.size() / comps));
    // Only positions ask for bounds, which glTF requires for them. They are taken from the
    // narrowed floats, so they match the stored values exactly.
    if (bounds) {
      std::vector<double> lo(comps, 1e300), hi(comps, -1e300);
      for (size_t i = 0; i < v.size(); ++i) {
        lo[i % comps] = std::min(lo[i % comps], static_cast<double>(v[i]));
        hi[i % comps] = std::max(hi[i % comps], static_cast<double>(v[i]));
      }
      a->SetMin(lo);
      a->SetMax(hi);
    }
    a->SetBufferView(View(m, v.data(), v.size() * 4, 34962).c_str());
    return m.Accessors()->AddAccessor(std::move(a));
  }

  // Builds the model with a single root node and identity placement, since node transforms are
  // already in the vertices. The owner releases the model on each way out, exceptions included.
  static std::vector<uint8_t> StoredModel(const std::vector<Prim>& prims, const double c[3],
                                          const std::array<double, 3>& lbh) {
    std::unique_ptr<CNkGeoModel, void (*)(CNkGeoModel*)> owner(
        CNkGeoModel::Create(), [](CNkGeoModel* x) { x->Release(); });
    CNkGeoModel* m = owner.get();
    m->SetECICenter(c);
    m->SetLBHCenter(lbh.data());
    auto node = std::make_unique<CglTFNode>();
    node->SetName(u"root");
    std::map<std::string, CglTFMesh*> meshes;
    for (const Prim& p : prims) {
      // Primitives are grouped by mesh name, so meshes of equal name, unnamed ones included,
      // become one. The map keeps a plain pointer after ownership has passed to the model; it is
      // used for later primitives of the same name.
      CglTFMesh*& mesh = meshes[p.mesh];
      if (!mesh) {
        auto made = std::make_unique<CglTFMesh>();
        made->SetName(CNkString::FromUtf8(p.mesh).c_str());
        mesh = made.get();
        node->AddMesh(m->Meshes()->AddMesh(std::move(made)).c_str());
      }
      auto prim = std::make_unique<CglTFPrimitive>();
      if (!p.material.empty()) prim->SetMaterial(CNkString::FromUtf8(p.material).c_str());
      std::vector<float> pos;
      for (size_t i = 0; i < p.pos.size(); ++i)
        pos.push_back(static_cast<float>(p.pos[i] - c[i % 3]));
      prim->Attributes()->AddPositionAccessor(Floats(*m, pos, CglTFAccessor::VEC3, true).c_str(),
                                              u"POSITION");
      if (!p.nor.empty()) {
        std::vector<float> nor(p.nor.begin(), p.nor.end());
        prim->Attributes()->AddNormalAccessor(Floats(*m, nor, CglTFAccessor::VEC3, false).c_str(),
                                              u"NORMAL");
      }
      if (!p.uv.empty()) {
        std::vector<float> uv(p.uv.begin(), p.uv.end());
        prim->Attributes()->AddTexcoordAccessor(Floats(*m, uv, CglTFAccessor::VEC2, false).c_str(),
                                                u"TEXCOORD_0");
      }
      auto idx = std::make_unique<CglTFAccessor>();
      idx->SetDataType(CglTFAccessor::SCALAR);
      idx->SetDataCount(static_cast<uint32_t>(p.idx.size()));
      size_t vertices = p.pos.size() / 3;
      // With 65535 vertices the highest index is 65534, which leaves out 65535, the value glTF
      // reserves for primitive restart. Larger primitives take 32-bit indices.
      if (vertices <= 65535) {  // the tile merge joins 16-bit index data
        std::vector<uint16_t> v(p.idx.begin(), p.idx.end());
        idx->SetComponentType(5123);
        idx->SetBufferView(View(*m, v.data(), v.size() * 2, 34963).c_str());
      } else {
        idx->SetComponentType(5125);
        idx->SetBufferView(View(*m, p.idx.data(), p.idx.size() * 4, 34963).c_str());
      }
      prim->SetIndices(m->Accessors()->AddAccessor(std::move(idx)).c_str());
      mesh->AddPrimitive(std::move(prim));
    }
    // The node is handed over last, because the loop above still adds mesh names to it and the
    // move leaves the local pointer empty.
    m->Scene()->AddItem(m->Nodes()->AddNode(std::move(node)).c_str());
    std::vector<uint8_t> blob;
    if (!m->ToBlob(blob, CNkGeoModel::GlbForm))
      throw std::runtime_error(CNkString(m->GetErrorMsg()).ToUtf8());
    return blob;
  }
};

}  // namespace

// Adds the content of one file to into and may be called for several files in turn. If it throws,
// into can already hold warnings, materials, textures or objects of the failed file.
void ImportGltfFile(const std::string& path, bool perNode, ImportedFiles& into) {
  FileReader reader(path, into);
  reader.Read(perNode);
}

}  // namespace nkmodeldb
