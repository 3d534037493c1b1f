// The document that collects the materials of one tile build: an empty JSON object made for each
// build, filled by the material step with glTF 1.0 style dictionaries keyed by name and consumed
// by the glb writer.
#pragma once
#include "nkfcu/NkJson.h"

namespace nktiles {

using MaterialDocument = CMyJsonObj;

// The members the material step fills, each a dictionary keyed by name.
inline constexpr const char* kMaterialDocumentMembers[] = {
    "materials", "techniques", "programs", "shaders", "textures", "images", "samplers"};

}  // namespace nktiles
