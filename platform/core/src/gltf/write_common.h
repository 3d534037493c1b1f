// The steps the glTF 1.0 and 2.0 writers and the glb blob encoder take alike: number arrays, a
// node's transform, a primitive's attributes and Draco extension, the 2.0 accessor array, and the
// check-then-answer frame around a save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "gltf_internal.h"
#include "nkfcu/NkJson.h"

namespace nkgltf {

Json Numbers(const double* v, size_t n);

// The matrix when the node has one, otherwise rotation, scale and translation as set.
void WriteTransform(const CglTFNode& node, Json& out);

// The attributes of every group in order; a key names one accessor, the first one wins.
Json PrimitiveAttributes(const CglTFPrimitive& prim,
                         const std::function<Json(const CNkString& accessor)>& value);

// KHR_draco_mesh_compression of a primitive that has a Draco view: view index and attribute ids.
Json DracoExtension(const CglTFPrimitive& prim, const ModelIndex& index);

// The accessors as a glTF 2.0 array, references as indices.
Json Accessors2(const CNkGeoModel& model, const ModelIndex& index);

// Checks the references and lays out the views; marks the model invalid when that fails.
bool PrepareSave(CNkGeoModel& model, const ModelIndex& index, BinaryLayout& layout);

// Adds the RTC centre to root and answers it with the filled binary.
void FinishSave(const CNkGeoModel& model, const BinaryLayout& layout, Json root, CMyJsonObj*& json,
                uint8_t*& binary, uint32_t& binaryLength);

}  // namespace nkgltf
