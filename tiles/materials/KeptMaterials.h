// The parsed material and technique rows of a build, kept with the pooled connection between
// builds. Entries are immutable values (no rows, no references to tables) read at one data version
// of the file; every commit to it (any connection, any process) moves the version and drops them,
// and a rolled-back change never reached them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "body_context/TileBuildContext.h"
#include "materials/TileMaterials.h"

namespace nktiles {

struct KeptTechnique {
  std::string name;  // as the row names it
  // Each definition parsed, or discarded (has* false) when its column is NULL or not JSON.
  Json techDef, techDef2, programDef;
  bool hasTechDef = false, hasTechDef2 = false, hasProgramDef = false;
  std::string shaders[4];  // by CNkTechnique::EShaderType
  bool hasShader[4] = {};
};

struct KeptMaterial {
  Json def, def2;  // glTF 1.0 and KHR_techniques_webgl definitions
  bool hasDef = false, hasDef2 = false;
  std::vector<CNkString> textureNames;
  std::shared_ptr<const KeptTechnique> technique;
};

// Material `name` of the set's material table, with its technique, holding every definition a
// build of ctx.version needs: kept from an earlier build at the same data version, else read
// from the rows (and kept when the build reads inside a transaction). NULL with one error handle
// stored through ctx.errorOut, as the row reads give it.
std::shared_ptr<const KeptMaterial> MaterialValues(TileBuildContext& ctx, CNkMaterialTable* table,
                                                   const NkWChar* name);

}  // namespace nktiles
