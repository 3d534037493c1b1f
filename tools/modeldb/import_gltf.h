// Reading glTF 2.0 files (.gltf, .glb) for nkmodeldb import: each object (a file, or a top-level
// node of one) becomes a model in the stored form, with its materials and images.
// Positions are taken as ECEF metres (plus a CESIUM_RTC centre when the file has one), the
// frame of 3D Tiles content; the model is stored around its base centre.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace nkmodeldb {

struct ImportedTexture {
  std::string name, imageName;
  std::vector<uint8_t> image;
  int mag = 9729, min = 9987, wrapS = 10497, wrapT = 10497;
};

struct ImportedMaterial {
  std::string name;
  std::optional<std::string> texture;  // textured when set
  std::array<double, 4> color{1, 1, 1, 1};
};

struct ImportedObject {
  std::string name;
  std::vector<uint8_t> blob;     // glb form
  std::array<double, 6> extent;  // W, S, E, N (degrees), min and max height
  double lon = 0, lat = 0;       // base centre
};

struct ImportedFiles {
  std::vector<ImportedObject> objects;
  std::vector<ImportedMaterial> materials;
  std::vector<ImportedTexture> textures;
  std::vector<std::string> warnings;
};

// Adds the objects of one file; throws with the reason when the file cannot be read.
void ImportGltfFile(const std::string& path, bool perNode, ImportedFiles& into);

}  // namespace nkmodeldb
