// The material step of a tile build: every material a primitive names is looked up once per
// build in the set's material table and written into the build's MaterialDocument in glTF 1.0
// style (dictionaries keyed by name), with its technique, program, shaders, textures, images and
// samplers. Shader texts and embedded images become owned buffer views of the tile model;
// attributes the technique does not read are removed from the primitives.
//
// Names in the document: programs "pm%d" and samplers "sm%d" (the count before them), shaders
// "GLFS%d", "GLVS%d", "HLFS%d", "HLVS%d" (the count of shaders before them); images under the
// image key (the image name with "." made "_"), a KTX2 image under key + "KTX2".
#pragma once
#include <nlohmann/json.hpp>

#include "body_context/MaterialDocument.h"
#include "body_context/TileBuildContext.h"
#include "nkcore/gltf.h"
#include "nkcore/material.h"

class CNkStringCollection;

namespace nktiles {

using Json = nlohmann::ordered_json;

// Adds material `name` (and all it needs) to doc unless it is there already. *usesBatchId tells
// whether the technique reads a batch id, *underscore whether its semantic is "_BATCHID" (both
// cleared at entry; always false without a tile). sourceModel may be NULL. False on failure with
// one error handle stored through ctx.errorOut.
bool AddMaterials(TileBuildContext& ctx, CNkGeoModel* tileModel, CNkGeoModel* sourceModel,
                  const NkWChar* name, bool* usesBatchId, bool* underscore, MaterialDocument& doc);
bool AddTextures(TileBuildContext& ctx, CNkGeoModel* tileModel, MaterialDocument& doc,
                 CNkStringCollection* names);
struct KeptTechnique;
bool AddTechniques(CNkGeoModel* tileModel, uint32_t version, const KeptTechnique& technique,
                   MaterialDocument& doc);
// The first parameter of the glTF 1.0 technique definition whose semantic is "BATCHID"
// (*underscore false) or "_BATCHID" (true).
bool TechniqueUsesBatchId(const Json& techDef, bool* underscore);
// Drops, from every primitive of material `name` (case ignored), the attributes whose semantic
// no attribute of the glTF 1.0 technique definition reads, with their accessors and views.
void RemoveUnusedAttributes(CNkGeoModel* model, const Json& techDef, const NkWChar* name);
bool FindParameterBySemantic(const Json& attributes, const Json& parameters,
                             const CNkString& semantic);

// Naming rules of images (ours to share with the tests).
CNkString ImageKeyOf(const NkWChar* imageName);    // "." -> "_"
CNkString ImageExtensionOf(const CNkString& key);  // after the last "_" past the first unit
const char* MimeTypeOfExtension(const CNkString& extension);  // "image/jpeg" for the unknown

}  // namespace nktiles
