// Draco compression of glTF 2.0 tile bodies. The encoder is the module libNorkaDraco.so in the
// install folder, loaded once per process at the first tile-body build (a failed load is final
// until the process restarts). Its quantisation settings come from "norka.ini" in the install
// folder, section "DRACO": POSITION (15), UV (12), NORMAL (10) bits, 0..29, and SPEED (7), 0..9;
// an out-of-range value takes its default. They are read at the first compression and again at
// most every 600000 ms, only while primitives are being compressed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NorkaDracoApi.h"
#include "nkcore/gltf.h"
#include "nktiles/DracoModule.h"

namespace nktiles {

using Json = nlohmann::ordered_json;

// The entry point, loading the module at the first call; NULL when it is not available. Then
// errorText (when not NULL) receives the reason, cut to min(errorTextSize, 512) - 1 bytes + NUL.
NkMeshDracoEncodeExFn LoadDracoEncoder(char* errorText, int errorTextSize);

// Reads the four settings (out of range -> default), keeps them with now as the tick of the
// reading, and hands them out.
void ReadDracoSettings(uint32_t* position, uint32_t* uv, uint32_t* normal, uint32_t* speed,
                       uint32_t now);

// Compresses every indexed triangle primitive of model in place (one reference, released). The
// materials and techniques of the body's material document, either may be NULL, tell which
// attributes the technique builds itself. Failures are logged, never reported.
void DracoCompressModel(CNkGeoModel* model, const Json* materials, const Json* techniques);

// The arrays handed to the encoder for one primitive, all in the same order: positions, normals,
// texture coordinates, custom attributes, each group in list order.
struct DracoAttributes {
  std::vector<const void*> data;
  std::vector<int> types;  // component code + dimension code
  std::vector<int> kinds;  // 1 position, 2 texture coordinate, 3 normal, 4 generic
  std::vector<CNkString> names;
  std::vector<CglTFAccessor*> accessors;
  uint32_t vertexCount = 0xFFFFFFFF;  // not yet set
};

int CollectPrimitives(CglTFMeshes* meshes, std::vector<CglTFPrimitive*>& out);
bool CollectPrimitiveAttributes(CglTFPrimitive* primitive, const Json* materials,
                                const Json* techniques, CglTFAccessors* accessors,
                                CglTFBufferViews* views, DracoAttributes& out);
// The "semantic" of every attribute the technique of a material (materials[material]
// ["technique"]) builds itself; none when either document or the material is missing.
std::vector<CNkString> BuiltSemantics(const std::string& material, const Json* materials,
                                      const Json* techniques);
// out.kinds from the group of each attribute (list order, names already set): a built normal is
// generic, and so is every texture coordinate once any built one is there.
void AssignDracoKinds(const std::vector<int>& groups, const std::vector<CNkString>& built,
                      DracoAttributes& out);
// One primitive through the module with the current settings: the block's size (the module's
// malloc block in *block), <= 0 on failure.
int EncodeDracoMesh(NkMeshDracoEncodeExFn encode, DracoAttributes& attrs, const void* indices,
                    bool shortIndices, uint32_t indexCount, void** block);
// One attribute: its tight data (view data + byte offset), type code, accessor and view.
bool GetAttributeData(CglTFAccessors* accessors, CglTFBufferViews* views, const CNkString& id,
                      uint32_t& vertexCount, int& typeCode, CglTFAccessor*& accessor,
                      CglTFBufferView*& view);
// The "semantic" of every attribute of a glTF 2.0 technique marked "isNkBuilded": true.
void ReadTechniqueAttributes(const Json& technique, std::vector<CNkString>& semantics);
// Component code of an accessor component type, 0 when Draco cannot take it.
int DracoComponentCode(int componentType);

}  // namespace nktiles
