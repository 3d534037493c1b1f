// GltfModelBuilder: small glTF models written straight as model blobs (the glb form, with our
// extras), for the blob decoder's tests, the fixture databases and the in-memory tests of the
// tile model code. It writes the glb itself, not through NorkaCore, so a test can also make what
// the core would never write (interleaved or shared views). ValidatorGlbOf turns any model into
// the plain glTF 2.0 binary that gltf-validator reads.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nkcore/gltf.h"

namespace nktest {

struct Vec3 {
  double x, y, z;
};

class GltfModelBuilder {
 public:
  GltfModelBuilder& EciCenter(Vec3 c);
  GltfModelBuilder& LbhCenter(Vec3 c);
  GltfModelBuilder& MatMode(bool on);
  // One primitive of 24 vertices and 36 indices (a box of size centred on offset) appended to
  // mesh (made when new): POSITION, NORMAL when normals, TEXCOORD_0 when uvs.
  GltfModelBuilder& Box(std::string mesh, std::string material, Vec3 size, Vec3 offset,
                        bool normals = true, bool uvs = true, int indexType = 5123);
  // One primitive with POSITION only; indexType 5121, 5123 or 5125, or 0 for no indices.
  GltfModelBuilder& Triangles(std::string mesh, std::string material, std::vector<Vec3> positions,
                              std::vector<uint32_t> indices, int indexType = 5123);
  // One more attribute for primitive (its position in mesh); values as doubles, row by row.
  GltfModelBuilder& Attribute(std::string mesh, int primitive, std::string key, int componentType,
                              int dataType, std::vector<double> values);
  GltfModelBuilder& BlockRef(std::string mesh, std::string blockName);
  GltfModelBuilder& Node(std::string name, std::vector<std::string> meshes,
                         std::vector<std::string> children = {}, std::optional<Vec3> t = {},
                         std::optional<std::array<double, 4>> r = {}, std::optional<Vec3> s = {});
  GltfModelBuilder& Scene(std::vector<std::string> roots);
  // The float attributes of each primitive share one strided view (for decoder tests).
  GltfModelBuilder& Interleave(bool on);

  std::vector<uint8_t> Blob(int form = 0) const;  // glb form (0) or packed form (1)
  std::vector<uint8_t> ValidatorGlb() const;      // ValidatorGlbOf(Model())
  CNkGeoModel* Model() const;                     // +1, through CNkGeoModel::FromBlob

 private:
  struct Attr {
    std::string key;
    int componentType;
    int dataType;
    std::vector<double> values;
  };
  struct Prim {
    std::string material;
    std::vector<Attr> attrs;
    std::vector<uint32_t> indices;
    int indexType = 0;
  };
  struct Mesh {
    std::string name, block;
    std::vector<Prim> prims;
  };
  struct NodeSpec {
    std::string name;
    std::vector<std::string> meshes, children;
    std::optional<Vec3> t, s;
    std::optional<std::array<double, 4>> r;
  };
  Mesh& MeshNamed(const std::string& name);
  std::optional<Vec3> m_eci, m_lbh;
  bool m_matMode = false;
  bool m_interleave = false;
  std::vector<Mesh> m_meshes;
  std::vector<NodeSpec> m_nodes;
  std::optional<std::vector<std::string>> m_scene;
};

// The model as a glTF 2.0 binary: SaveToGLTF2, material names turned into a "materials" array,
// "asset" and "extensionsUsed" added. Throws std::runtime_error when the writer fails.
std::vector<uint8_t> ValidatorGlbOf(CNkGeoModel* model);

// Every object of a model, one line each, in collection order: names, references, numbers, and a
// hash of each view's bytes. Two models with the same description hold the same content.
std::string DescribeModel(const CNkGeoModel& model);

// A glb container of the JSON text and binary as given (padding added), for hand-made blobs.
std::vector<uint8_t> MakeGlb(const std::string& json, const std::vector<uint8_t>& bin);

}  // namespace nktest
