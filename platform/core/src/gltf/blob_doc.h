// The content of a model blob as both blob forms read it, before it becomes a CNkGeoModel.
// The two decoders parse their layout into a BlobDoc; BuildModel then applies the rules they
// share (names, tight views, one accessor per primitive slot, view targets, cycles, ranges), so
// both forms decode to the same model.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gltf_internal.h"

namespace nkgltf {

struct DocView {
  std::string name;     // "" = unnamed
  uint64_t offset = 0;  // into the doc's bytes
  uint64_t length = 0;
  uint32_t stride = 0;  // 0 = tight
  uint32_t target = 0;
};

struct DocAccessor {
  std::string name;
  std::optional<uint64_t> view;  // index into views
  uint64_t offset = 0;
  int componentType = 0;
  uint64_t count = 0;
  int dataType = -1;
  bool normalized = false;
  std::vector<double> min, max;
};

struct DocAttribute {
  int group = 0;  // CglTFPrimitiveAttributes::EGroup
  std::string key;
  uint64_t accessor = 0;
};

struct DocPrimitive {
  int mode = 4;
  std::optional<uint64_t> indices;
  std::optional<std::string> material;
  std::vector<DocAttribute> attributes;
  std::optional<uint64_t> dracoView;
  std::vector<std::string> dracoKeys;  // in encoder order
};

struct DocMesh {
  std::string name;
  std::string blockName;  // "" = none
  std::vector<DocPrimitive> primitives;
};

struct DocNode {
  std::string name;
  std::optional<uint64_t> mesh;        // glb "mesh": an index, first of the references
  std::vector<std::string> meshNames;  // further references by name
  std::vector<uint64_t> children;
  std::optional<std::array<double, 16>> matrix;
  std::optional<std::array<double, 4>> rotation;
  std::optional<std::array<double, 3>> scale;
  std::optional<std::array<double, 3>> translation;
};

struct BlobDoc {
  std::shared_ptr<void> keeper;  // holds bytes alive
  uint8_t* bytes = nullptr;      // 4-aligned start of the binary data
  uint64_t size = 0;
  std::vector<DocView> views;
  std::vector<DocAccessor> accessors;
  std::vector<DocMesh> meshes;
  std::vector<DocNode> nodes;
  std::vector<uint64_t> scene;
  std::optional<std::array<double, 3>> eci, lbh;
  bool matMode = false;
};

// NULL with the reason in err when an index, a range or the node graph is bad.
CNkGeoModel* BuildModel(BlobDoc& doc, std::string& err);

}  // namespace nkgltf
