// The variant letters of tiles.
#include "variants/TileVariant.h"

namespace nktiles {
namespace {
// Turns the three flags into an index from 0 to 5 that both letter tables share, so their entries
// must keep the same order; without gltf2 the draco flag has no effect.
int VariantIndex(bool gltf2, bool draco, bool rawModel) {
  if (!gltf2) return rawModel ? 1 : 0;
  if (!draco) return rawModel ? 3 : 2;
  return rawModel ? 5 : 4;
}
constexpr const char* kLetters[] = {"", "m", "n", "j", "r", "k"};
constexpr const NkWChar* kWideLetters[] = {u"", u"m", u"n", u"j", u"r", u"k"};
}  // namespace

const char* TileVariantLetter(bool gltf2, bool draco, bool rawModel) {
  return kLetters[VariantIndex(gltf2, draco, rawModel)];
}

CNkString MakeTileVariantSuffix(bool gltf2, bool draco, bool rawModel) {
  return CNkString(kWideLetters[VariantIndex(gltf2, draco, rawModel)]);
}

}  // namespace nktiles
