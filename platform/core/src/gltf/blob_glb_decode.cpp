// Reading the glb form of a model blob: a glTF 2.0 binary with one BIN chunk (glTF 2.0,
// "GLB File Format Specification"), plus our extras: top-level "extras"."nkModel"
// {"eciCenter", "lbhCenter", "matMode"}, mesh "extras"."nkBlockName", node "extras"."nkMeshes".
// Materials matter only for their names; images, textures and samplers are ignored.
#include <cstring>

#include "blob_doc.h"
#include "nkfcu/NkJson.h"

namespace nkgltf {
namespace {

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the host
// matters; 02 00 00 00 gives 2. Four bytes must be readable at p, and DecodeGlb compares sizes
// before it calls this.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Chunk types are ASCII letters read as a little-endian word: the bytes 4A 53 4F 4E ("JSON") give
// 0x4E4F534A.
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;

// Turns the parsed JSON into the plain records of a BlobDoc, one top-level array per Read method.
// Each method returns false with the reason in m_err, and the first failure ends the reading, so
// the document may then be half filled and must be dropped. haveBin and binLength have to be set
// before Read, because the buffer is measured against them.
class GlbReader {
 public:
  GlbReader(BlobDoc& doc, std::string& err) : m_doc(doc), m_err(err) {}

  bool Read(const Json& root) {
    if (!root.is_object()) return Fail("JSON is not an object");
    // A single required extension refuses the whole blob, whatever its name. Draco data is
    // therefore accepted only where a primitive carries it without the extension being listed
    // here.
    if (const Json* req = Member(root, "extensionsRequired")) {
      if (!req->is_array()) return Fail("extensionsRequired is not an array");
      if (!req->empty())
        return Fail("extension " +
                    (req->at(0).is_string() ? req->at(0).get<std::string>() : std::string("?")) +
                    " is required");
    }
    // The order matters: views are checked against the buffer length that ReadBuffers stores, and
    // primitives look up their material in the list that ReadMaterials fills.
    return ReadBuffers(root) && ReadViews(root) && ReadAccessors(root) && ReadMaterials(root) &&
           ReadMeshes(root) && ReadNodes(root) && ReadScene(root) && ReadExtras(root);
  }

  uint64_t binLength = 0;
  bool haveBin = false;

 private:
  BlobDoc& m_doc;
  std::string& m_err;
  // The declared byteLength of the buffer, which may be less than the BIN chunk when the chunk
  // ends in padding. Views are held to this length, not to the chunk's.
  uint64_t m_bufferLength = 0;
  bool m_haveBuffer = false;
  // Material names by glTF index. Every material gets an entry, so that positions stay equal to
  // the indices used by primitives.
  std::vector<std::string> m_materials;

  bool Fail(std::string why) {
    m_err = std::move(why);
    return false;
  }

  // Gives nullptr both for a missing key and for an obj that is not an object, so lookups can be
  // chained without a type test. A key whose value is JSON null counts as present and goes on to
  // fail the caller's type check. The pointer leads into obj and lives no longer than it.
  static const Json* Member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  // An optional array member; false (with the reason) when present and not an array.
  bool Array(const Json& obj, const char* key, const Json*& out, const std::string& where) {
    out = Member(obj, key);
    // The message joins where and key directly, so a non-empty where has to end in a space: "mesh
    // 3 " and "primitives". Uint, Numbers and Bounds add that space themselves.
    if (out && !out->is_array()) return Fail(where + key + " is not an array");
    if (out && out->size() > kMaxObjects)
      return Fail(where + key + " holds more than " + std::to_string(kMaxObjects) + " entries");
    return true;
  }

  // When an optional key is absent, out keeps the value the caller put there, which is how
  // defaults work: mode starts at 4 and byteOffset at 0. A number stored as floating point, such
  // as 4.0, is refused.
  bool Uint(const Json& obj, const char* key, uint64_t& out, bool required,
            const std::string& where) {
    const Json* v = Member(obj, key);
    if (!v) return required ? Fail(where + " has no " + key) : true;
    if (v->is_number_unsigned()) {
      out = v->get<uint64_t>();
      return true;
    }
    // A non-negative value may also be held as a signed integer; the sign is tested before the
    // cast so that -1 cannot turn into a huge index.
    if (v->is_number_integer() && v->get<int64_t>() >= 0) {
      out = static_cast<uint64_t>(v->get<int64_t>());
      return true;
    }
    return Fail(where + " " + key + " is not a non-negative integer");
  }

  // Leaves out empty when the key is absent, which keeps "no reference" apart from a reference to
  // object 0. Once the key is known to be there, Uint runs as required and any bad value is an
  // error.
  bool OptIndex(const Json& obj, const char* key, std::optional<uint64_t>& out,
                const std::string& where) {
    if (!Member(obj, key)) return true;
    uint64_t v = 0;
    if (!Uint(obj, key, v, true, where)) return false;
    out = v;
    return true;
  }

  // Reads exactly N numbers or fails. They are collected in a local array and stored only once the
  // last has passed, so out is never left with part of a matrix or vector.
  template <size_t N>
  bool Numbers(const Json& obj, const char* key, std::optional<std::array<double, N>>& out,
               const std::string& where) {
    const Json* v = Member(obj, key);
    if (!v) return true;
    if (!v->is_array() || v->size() != N)
      return Fail(where + " " + key + " is not " + std::to_string(N) + " numbers");
    std::array<double, N> a{};
    for (size_t i = 0; i < N; ++i) {
      if (!(*v)[i].is_number())
        return Fail(where + " " + key + " is not " + std::to_string(N) + " numbers");
      a[i] = (*v)[i].get<double>();
    }
    out = a;
    return true;
  }

  bool Bounds(const Json& obj, const char* key, std::vector<double>& out,
              const std::string& where) {
    const Json* v = Member(obj, key);
    if (!v) return true;
    if (!v->is_array()) return Fail(where + " " + key + " is not an array");
    for (const auto& x : *v) {
      if (!x.is_number()) return Fail(where + " " + key + " holds a non-number");
      out.push_back(x.get<double>());
    }
    return true;
  }

  // A name is optional and purely textual here: a missing name and one that is not a string both
  // come back as an empty string, never as an error.
  static std::string Name(const Json& obj) {
    const Json* v = Member(obj, "name");
    return v && v->is_string() ? v->get<std::string>() : std::string();
  }

  // At most one buffer passes: index 0, without a URI, standing for the BIN chunk. With no
  // "buffers" at all the model is still accepted, but then m_haveBuffer stays false and any
  // bufferView fails.
  bool ReadBuffers(const Json& root) {
    const Json* buffers = nullptr;
    if (!Array(root, "buffers", buffers, "")) return false;
    if (!buffers) return true;
    for (size_t i = 0; i < buffers->size(); ++i) {
      const Json& b = (*buffers)[i];
      std::string where = "buffer " + std::to_string(i);
      if (!b.is_object()) return Fail(where + " is not an object");
      if (Member(b, "uri")) return Fail(where + " has a URI; a model blob holds its bytes");
      if (i > 0) return Fail(where + " is not the BIN chunk");
      uint64_t length = 0;
      if (!Uint(b, "byteLength", length, true, where)) return false;
      // The chunk may be longer than the buffer, since chunks are padded to 4 bytes: a buffer of
      // 10 bytes fits a chunk of 12, while one of 13 does not.
      if (!haveBin || length > binLength)
        return Fail(where + " of " + std::to_string(length) + " bytes, BIN chunk of " +
                    std::to_string(haveBin ? binLength : 0));
      m_bufferLength = length;
      m_haveBuffer = true;
    }
    return true;
  }

  bool ReadViews(const Json& root) {
    const Json* views = nullptr;
    if (!Array(root, "bufferViews", views, "")) return false;
    if (!views) return true;
    for (size_t i = 0; i < views->size(); ++i) {
      const Json& v = (*views)[i];
      std::string where = "bufferView " + std::to_string(i);
      if (!v.is_object()) return Fail(where + " is not an object");
      uint64_t buffer = 0, offset = 0, length = 0, stride = 0, target = 0;
      if (!Uint(v, "buffer", buffer, true, where) || !Uint(v, "byteOffset", offset, false, where) ||
          !Uint(v, "byteLength", length, true, where) ||
          !Uint(v, "byteStride", stride, false, where) || !Uint(v, "target", target, false, where))
        return false;
      if (buffer != 0 || !m_haveBuffer)
        return Fail(where + " names buffer " + std::to_string(buffer));
      // Subtracting after the first comparison keeps the test from wrapping. In a buffer of 100
      // bytes, offset 90 leaves 10, so length 11 is refused; a sum of offset and length could
      // overflow 64 bits and slip through.
      if (offset > m_bufferLength || length > m_bufferLength - offset)
        return Fail(where + " spans bytes " + std::to_string(offset) + ".." +
                    std::to_string(offset + length) + " of a buffer of " +
                    std::to_string(m_bufferLength));
      // 252 is the largest byteStride glTF allows. The value 0 means that no stride was given.
      if (stride > 252) return Fail(where + " has byteStride " + std::to_string(stride));
      // Checked before the cast below, which would otherwise drop the high bits and store a
      // different target.
      if (target > 0xFFFFFFFFu) return Fail(where + " has target " + std::to_string(target));
      DocView dv;
      dv.name = Name(v);
      dv.offset = offset;
      dv.length = length;
      dv.stride = static_cast<uint32_t>(stride);
      dv.target = static_cast<uint32_t>(target);
      m_doc.views.push_back(std::move(dv));
    }
    return true;
  }

  bool ReadAccessors(const Json& root) {
    const Json* accessors = nullptr;
    if (!Array(root, "accessors", accessors, "")) return false;
    if (!accessors) return true;
    for (size_t i = 0; i < accessors->size(); ++i) {
      const Json& a = (*accessors)[i];
      std::string where = "accessor " + std::to_string(i);
      if (!a.is_object()) return Fail(where + " is not an object");
      if (Member(a, "sparse")) return Fail(where + " is sparse");
      DocAccessor da;
      da.name = Name(a);
      uint64_t comp = 0;
      // An accessor without a bufferView is accepted and leaves da.view empty; componentType and
      // count are mandatory, and the offset falls back to the record's own default.
      if (!OptIndex(a, "bufferView", da.view, where) ||
          !Uint(a, "byteOffset", da.offset, false, where) ||
          !Uint(a, "componentType", comp, true, where) ||
          !Uint(a, "count", da.count, true, where) || !Bounds(a, "min", da.min, where) ||
          !Bounds(a, "max", da.max, where))
        return false;
      // Codes too large for a component type become 0 instead of being cut down by the cast:
      // 4294972422 would otherwise narrow to 5126, a valid code.
      da.componentType = comp <= 0xFFFF ? static_cast<int>(comp) : 0;
      const Json* type = Member(a, "type");
      if (!type || !type->is_string()) return Fail(where + " has no type");
      da.dataType = CglTFAccessor::DataTypeOfName(type->get_ref<const std::string&>().c_str());
      if (const Json* n = Member(a, "normalized")) {
        if (!n->is_boolean()) return Fail(where + " normalized is not a boolean");
        da.normalized = n->get<bool>();
      }
      m_doc.accessors.push_back(std::move(da));
    }
    return true;
  }

  // Keeps one name per material and nothing else. An unnamed entry gets a name from its position,
  // so the third one becomes "material_2"; materials with equal names can no longer be told apart
  // after this.
  bool ReadMaterials(const Json& root) {
    const Json* materials = nullptr;
    if (!Array(root, "materials", materials, "")) return false;
    if (!materials) return true;
    for (size_t i = 0; i < materials->size(); ++i) {
      std::string name = Name((*materials)[i]);
      m_materials.push_back(name.empty() ? "material_" + std::to_string(i) : name);
    }
    return true;
  }

  bool ReadPrimitive(const Json& p, DocPrimitive& dp, const std::string& where) {
    if (!p.is_object()) return Fail(where + " is not an object");
    // 4 is glTF's default mode, triangles; it stands unless the key is present. The valid modes
    // run from 0 to 6.
    uint64_t mode = 4;
    std::optional<uint64_t> material;
    if (!Uint(p, "mode", mode, false, where) || !OptIndex(p, "indices", dp.indices, where) ||
        !OptIndex(p, "material", material, where))
      return false;
    if (mode > 6) return Fail(where + " has mode " + std::to_string(mode));
    dp.mode = static_cast<int>(mode);
    if (material) {
      if (*material >= m_materials.size())
        return Fail(where + " names material " + std::to_string(*material) + " of " +
                    std::to_string(m_materials.size()));
      // The index is replaced by the name here, so later stages need no material list. This is why
      // ReadMaterials has to come before ReadMeshes.
      dp.material = m_materials[static_cast<size_t>(*material)];
    }
    const Json* attrs = Member(p, "attributes");
    if (!attrs || !attrs->is_object()) return Fail(where + " has no attributes object");
    for (auto it = attrs->begin(); it != attrs->end(); ++it) {
      DocAttribute da;
      da.key = it.key();
      // The group is derived from the attribute's key alone; the JSON object itself has no notion
      // of groups.
      da.group = CglTFPrimitiveAttributes::GroupOfKey(FromU8(da.key));
      if (!Uint(*attrs, it.key().c_str(), da.accessor, true, where + " attribute")) return false;
      dp.attributes.push_back(std::move(da));
    }
    const Json* draco = Member(p, "extensions");
    draco = draco ? Member(*draco, "KHR_draco_mesh_compression") : nullptr;
    if (draco) {
      uint64_t view = 0;
      if (!Uint(*draco, "bufferView", view, true, where + " Draco")) return false;
      dp.dracoView = view;
      const Json* ids = Member(*draco, "attributes");
      if (!ids || !ids->is_object()) return Fail(where + " Draco has no attributes");
      // Inverts the Draco map from key to id into a list of keys by id. {"POSITION": 1, "NORMAL":
      // 0} gives dracoKeys {"NORMAL", "POSITION"}.
      dp.dracoKeys.assign(ids->size(), std::string());
      std::vector<bool> seen(ids->size(), false);
      for (auto it = ids->begin(); it != ids->end(); ++it) {
        uint64_t id = 0;
        if (!Uint(*ids, it.key().c_str(), id, true, where + " Draco attribute")) return false;
        // With n attributes, ids that are below n and never repeat must cover 0..n-1, so no slot
        // of dracoKeys stays unfilled. For two attributes, ids 0 and 2 fail because 2 is not below
        // 2.
        if (id >= seen.size() || seen[static_cast<size_t>(id)])
          return Fail(where + " Draco attribute ids are not 0.." + std::to_string(seen.size() - 1));
        seen[static_cast<size_t>(id)] = true;
        dp.dracoKeys[static_cast<size_t>(id)] = it.key();
      }
    }
    return true;
  }

  bool ReadMeshes(const Json& root) {
    const Json* meshes = nullptr;
    if (!Array(root, "meshes", meshes, "")) return false;
    if (!meshes) return true;
    for (size_t i = 0; i < meshes->size(); ++i) {
      const Json& m = (*meshes)[i];
      std::string where = "mesh " + std::to_string(i);
      if (!m.is_object()) return Fail(where + " is not an object");
      DocMesh dm;
      dm.name = Name(m);
      if (const Json* extras = Member(m, "extras"))
        if (const Json* block = Member(*extras, "nkBlockName")) {
          if (!block->is_string()) return Fail(where + " nkBlockName is not a text");
          dm.blockName = block->get<std::string>();
        }
      const Json* prims = nullptr;
      // A mesh without "primitives" is kept as an empty mesh. Skipping it would shift the index of
      // each mesh after it, and nodes refer to meshes by index.
      if (!Array(m, "primitives", prims, where + " ")) return false;
      if (prims) {
        for (size_t k = 0; k < prims->size(); ++k) {
          DocPrimitive dp;
          if (!ReadPrimitive((*prims)[k], dp, "primitive " + std::to_string(k) + " of " + where))
            return false;
          dm.primitives.push_back(std::move(dp));
        }
      }
      m_doc.meshes.push_back(std::move(dm));
    }
    return true;
  }

  bool ReadNodes(const Json& root) {
    const Json* nodes = nullptr;
    if (!Array(root, "nodes", nodes, "")) return false;
    if (!nodes) return true;
    for (size_t i = 0; i < nodes->size(); ++i) {
      const Json& n = (*nodes)[i];
      std::string where = "node " + std::to_string(i);
      if (!n.is_object()) return Fail(where + " is not an object");
      DocNode dn;
      dn.name = Name(n);
      // The matrix and the separate rotation, scale and translation are read independently; each
      // stays empty unless its key is present, so a missing scale is not confused with a scale of
      // zeros.
      if (!OptIndex(n, "mesh", dn.mesh, where) || !Numbers(n, "matrix", dn.matrix, where) ||
          !Numbers(n, "rotation", dn.rotation, where) || !Numbers(n, "scale", dn.scale, where) ||
          !Numbers(n, "translation", dn.translation, where))
        return false;
      const Json* children = nullptr;
      if (!Array(n, "children", children, where + " ")) return false;
      if (children) {
        for (size_t k = 0; k < children->size(); ++k) {
          uint64_t c = 0;
          const Json& v = (*children)[k];
          // Child indices are stored as they come. A child may stand later in the array than its
          // parent, so it cannot be compared with the nodes read so far.
          if (v.is_number_unsigned()) {
            c = v.get<uint64_t>();
          } else if (v.is_number_integer() && v.get<int64_t>() >= 0) {
            c = static_cast<uint64_t>(v.get<int64_t>());
          } else {
            return Fail(where + " child " + std::to_string(k) + " is not an index");
          }
          dn.children.push_back(c);
        }
      }
      // A glTF node holds a single mesh index, so further meshes of a node travel here by name, as
      // EncodeGlb writes them. A node can thus have both dn.mesh and dn.meshNames.
      if (const Json* extras = Member(n, "extras"))
        if (const Json* more = Member(*extras, "nkMeshes")) {
          if (!more->is_array()) return Fail(where + " nkMeshes is not an array");
          for (const auto& m : *more) {
            if (!m.is_string()) return Fail(where + " nkMeshes holds a non-text");
            dn.meshNames.push_back(m.get<std::string>());
          }
        }
      m_doc.nodes.push_back(std::move(dn));
    }
    return true;
  }

  bool ReadScene(const Json& root) {
    const Json* scenes = nullptr;
    if (!Array(root, "scenes", scenes, "")) return false;
    uint64_t scene = 0;
    // Remembers whether "scene" was written, since its value alone cannot tell: an explicit 0 with
    // no scenes is an error, while an absent key with no scenes is an empty scene.
    bool named = Member(root, "scene") != nullptr;
    if (!Uint(root, "scene", scene, false, "model")) return false;
    if (!scenes || scenes->empty()) {
      if (named) return Fail("scene " + std::to_string(scene) + " of no scenes");
      return true;
    }
    // Without a "scene" key the index is 0 and the first scene is taken. The roots of the other
    // scenes are not read.
    if (scene >= scenes->size())
      return Fail("scene " + std::to_string(scene) + " of " + std::to_string(scenes->size()));
    const Json& s = (*scenes)[static_cast<size_t>(scene)];
    const Json* roots = nullptr;
    if (!Array(s, "nodes", roots, "scene ")) return false;
    if (!roots) return true;
    for (const auto& r : *roots) {
      if (r.is_number_unsigned()) {
        m_doc.scene.push_back(r.get<uint64_t>());
      } else if (r.is_number_integer() && r.get<int64_t>() >= 0) {
        m_doc.scene.push_back(static_cast<uint64_t>(r.get<int64_t>()));
      } else {
        return Fail("scene node is not an index");
      }
    }
    return true;
  }

  // The model extras are optional at each level: missing "extras", "nkModel" or single keys leave
  // the document's fields as they were. A key that is present with the wrong type is an error.
  bool ReadExtras(const Json& root) {
    const Json* extras = Member(root, "extras");
    const Json* nk = extras ? Member(*extras, "nkModel") : nullptr;
    if (!nk) return true;
    if (!Numbers(*nk, "eciCenter", m_doc.eci, "nkModel") ||
        !Numbers(*nk, "lbhCenter", m_doc.lbh, "nkModel"))
      return false;
    if (const Json* mat = Member(*nk, "matMode")) {
      if (!mat->is_boolean()) return Fail("nkModel matMode is not a boolean");
      m_doc.matMode = mat->get<bool>();
    }
    return true;
  }
};

}  // namespace

// Checks the glb container from the front, each size before the bytes it covers are read, then
// parses the JSON and hands the filled document to BuildModel. On failure the result is nullptr
// and err holds the reason.
CNkGeoModel* DecodeGlb(std::shared_ptr<std::vector<uint8_t>> blob, std::string& err) {
  const std::vector<uint8_t>& b = *blob;
  const uint64_t size = b.size();
  // 20 bytes are the 12-byte file header and the 8-byte header of the first chunk. The fixed reads
  // up to offset 19 below depend on this test.
  if (size < 20) {
    err = "glb of " + std::to_string(size) + " bytes is shorter than its headers";
    return nullptr;
  }
  if (Le32(&b[4]) != 2) {
    err = "glb version " + std::to_string(Le32(&b[4]));
    return nullptr;
  }
  if (Le32(&b[8]) != size) {
    err = "glb length field " + std::to_string(Le32(&b[8])) + ", data size " + std::to_string(size);
    return nullptr;
  }
  uint64_t jsonLength = Le32(&b[12]);
  if (Le32(&b[16]) != kChunkJson) {
    err = "first glb chunk is not JSON";
    return nullptr;
  }
  // size is at least 20 here, so the subtraction cannot wrap.
  if (jsonLength > size - 20) {
    err = "glb JSON chunk ends at " + std::to_string(20 + jsonLength) + ", data size " +
          std::to_string(size);
    return nullptr;
  }
  if (jsonLength % 4) {
    err = "glb JSON chunk length " + std::to_string(jsonLength) + " is not a multiple of 4";
    return nullptr;
  }
  BlobDoc doc;
  GlbReader reader(doc, err);
  uint64_t at = 20 + jsonLength;
  // A blob may end after the JSON chunk. Otherwise only the chunk directly behind it is looked at;
  // if its type is not BIN, it is passed over and the model has no buffer bytes.
  if (at < size) {
    if (size - at < 8) {
      err = "glb chunk header at " + std::to_string(at) + " cut at " + std::to_string(size);
      return nullptr;
    }
    uint64_t chunkLength = Le32(&b[at]);
    // The 8 bytes of the chunk header come off as well: with 1000 bytes and at = 520, the chunk
    // may hold up to 472.
    if (chunkLength > size - at - 8) {
      err = "glb chunk at " + std::to_string(at) + " ends at " +
            std::to_string(at + 8 + chunkLength) + ", data size " + std::to_string(size);
      return nullptr;
    }
    if (Le32(&b[at + 4]) == kChunkBin) {
      reader.haveBin = true;
      reader.binLength = chunkLength;
      doc.bytes = blob->data() + at + 8;  // 4-aligned: the JSON chunk length is a multiple of 4
      doc.size = chunkLength;
    }
  }
  Json root;
  std::string parseErr;
  if (!NkParseJson(std::string_view(reinterpret_cast<const char*>(&b[20]), jsonLength), root,
                   parseErr)) {
    err = "glb JSON: " + parseErr;
    return nullptr;
  }
  if (!reader.Read(root)) return nullptr;
  // The document takes over shared ownership of the blob, because doc.bytes points into it. Moving
  // the pointer leaves the vector where it is, so that address stays valid.
  doc.keeper = std::move(blob);
  return BuildModel(doc, err);
}

}  // namespace nkgltf
