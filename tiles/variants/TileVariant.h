// The six variants of a tile (glTF 1.0 or 2.0, with or without Draco, from compiled or raw
// models) and the one lower-case letter that names a variant at the end of tile, sub-tileset and
// block file names, in URIs and in cache file names:
//   glTF 1.0: "" compiled, "m" raw (Draco is not looked at: it exists only with glTF 2.0)
//   glTF 2.0: "n" compiled, "j" raw; with Draco "r" compiled, "k" raw
#pragma once
#include <cstdint>

#include "nkfcu/NkString.h"

namespace nktiles {

constexpr uint32_t kGltf1VersionCode = 256;  // glTF 1.0 with a KHR_binary_glTF body
constexpr uint32_t kGltf2VersionCode = 512;  // glTF 2.0 with glb chunks

struct TileVariant {
  bool gltf2 = false;
  bool draco = false;
  bool rawModel = false;  // built from each row's stored model instead of its compiled one
  uint32_t VersionCode() const { return gltf2 ? kGltf2VersionCode : kGltf1VersionCode; }
};

// The letter as a narrow text of zero or one character.
const char* TileVariantLetter(bool gltf2, bool draco, bool rawModel);
CNkString MakeTileVariantSuffix(bool gltf2, bool draco, bool rawModel);

}  // namespace nktiles
