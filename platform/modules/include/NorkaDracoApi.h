// The entry point of libNorkaDraco.so, shared by the module and the tile service that loads it.
// It has C++ linkage on purpose: the loader looks it up by its mangled name, which spells the
// parameter list, so a module built for another signature is refused at load time.
//
// nkMeshDracoEncodeEx encodes one indexed triangle mesh with Draco.
//   attrData[i]   tightly packed data of attribute i, vertexCount elements
//   attrTypes[i]  component code (high nibble: 0x10 float32, 0x30 uint32, 0x40 int16,
//                 0x50 uint16, 0x60 uint8, 0x70 int8) + component count 1..4 (low nibble)
//   attrKinds[i]  1 position, 2 texture coordinate, 3 normal, 4 generic (never quantised)
//   indices       indexCount indices, uint16 when indices16 else uint32, each < vertexCount
//   outHGlobal    receives a malloc'd block of the encoded bytes; the caller frees it (free)
//   posBits, uvBits, normalBits  quantisation bits of float attributes, 0 = none
//   speed         0 (best compression) .. 10 (fastest), for encoding and decoding
// Answers the encoded size (> 0), or 0 on bad arguments or a failed encoding (*outHGlobal is
// then NULL). Attribute i gets Draco attribute id i, and the mesh decodes to exactly
// vertexCount points and indexCount / 3 faces. Stateless and re-entrant.
#pragma once

#define NORKADRACO_API __attribute__((visibility("default")))

NORKADRACO_API int nkMeshDracoEncodeEx(const void** attrData, const int* attrTypes,
                                       const int* attrKinds, int attrCount, int vertexCount,
                                       const void* indices, bool indices16, int indexCount,
                                       void** outHGlobal, int posBits, int uvBits, int normalBits,
                                       int speed);

inline constexpr char kNkMeshDracoEncodeExSymbol[] =
    "_Z19nkMeshDracoEncodeExPPKvPKiS3_iiS0_biPPviiii";
using NkMeshDracoEncodeExFn = decltype(&nkMeshDracoEncodeEx);

// The module's file name in the install folder.
inline constexpr char kNorkaDracoModuleName[] = "libNorkaDraco.so";
