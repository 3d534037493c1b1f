// WriteGltfBody: the merged tile model and its material document as the binary glTF that a
// b3dm carries and a block request returns, glTF 2.0 chunks (version 512, optionally with
// Draco) or glTF 1.0 with KHR_binary_glTF (any other version). It adds the asset record, the
// extension lists, the relative-to-centre declaration and, under "extensions"/"Norka"/"CS", the
// six numbers of the projected coordinate system.
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "body_context/MaterialDocument.h"
#include "nkcore/gltf.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nktiles {

// The body (NkAnswerAlloc, the caller frees it with nkFreeMem), *outLength its length; NULL
// with the model's own error stored through errorOut when the model cannot be written. The model
// reference is released. rtc: the tile's ECI centre, or zeros for a block.
uint8_t* WriteGltfBody(uint32_t version, bool draco, const double rtc[3], uint32_t* outLength,
                       CNkGeoModel* model, MaterialDocument& doc,
                       const CNkProCoordinateSystem& projected, NkErrorHandle* errorOut);

// The records every body's JSON ends with: asset, the extension lists (the "extensions" the
// JSON holds decide some), the projected system under "extensions"/"Norka"/"CS"; for glTF 1.0
// the material document's members as well.
void FinishBodyJson(nlohmann::ordered_json& json, bool gltf2, bool hasRtc, bool compressed,
                    const nlohmann::ordered_json& source, const CNkProCoordinateSystem& projected);

}  // namespace nktiles
