// nkMeshDracoEncodeEx on Google's Draco library: checks the arrays, builds a Draco mesh with one
// attribute per array entry (attribute id = array index), quantises float attributes by kind and
// encodes it. Edgebreaker may drop isolated points or degenerate faces; the glTF accessors keep
// their counts, so such a mesh is encoded again with the sequential method, which keeps both.
#include <draco/compression/expert_encode.h>
#include <draco/mesh/mesh.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "NorkaDracoApi.h"

namespace {

// Turns raw vertex and index arrays into a Draco buffer held in a malloc block. EncodeMesh checks
// counts and indices before BuildMesh copies the data, then tries Encode with up to two methods on
// the same mesh. The encoded point and face counts decide whether a result is kept. The exported
// function wraps this chain and turns exceptions into 0; a positive answer is the length in bytes.
constexpr int kMaxAttributes = 32;

struct ComponentType {
  draco::DataType type;
  int size;
};

// The high four bits choose the component type; BuildMesh reads the count from the low four. So
// 0x13 means three floats, 12 bytes per vertex, and 0x52 two uint16 values, 4 bytes. An unlisted
// code such as 0x20 makes the whole encoding fail.
bool ComponentOfCode(int code, ComponentType& out) {
  switch (code & 0xF0) {
    case 0x10:
      out = {draco::DT_FLOAT32, 4};
      return true;
    case 0x30:
      out = {draco::DT_UINT32, 4};
      return true;
    case 0x40:
      out = {draco::DT_INT16, 2};
      return true;
    case 0x50:
      out = {draco::DT_UINT16, 2};
      return true;
    case 0x60:
      out = {draco::DT_UINT8, 1};
      return true;
    case 0x70:
      out = {draco::DT_INT8, 1};
      return true;
    default:
      return false;
  }
}

// The type found here also selects the bit count in QuantisationBits. A kind outside 1 to 4
// rejects the mesh.
bool AttributeTypeOfKind(int kind, draco::GeometryAttribute::Type& out) {
  switch (kind) {
    case 1:
      out = draco::GeometryAttribute::POSITION;
      return true;
    case 2:
      out = draco::GeometryAttribute::TEX_COORD;
      return true;
    case 3:
      out = draco::GeometryAttribute::NORMAL;
      return true;
    case 4:
      out = draco::GeometryAttribute::GENERIC;
      return true;
    default:
      return false;
  }
}

// 0 means no quantisation, so a caller can also keep positions, texture coordinates or normals
// unquantised by passing 0 bits.
int QuantisationBits(draco::GeometryAttribute::Type t, int posBits, int uvBits, int normalBits) {
  switch (t) {
    case draco::GeometryAttribute::POSITION:
      return posBits;
    case draco::GeometryAttribute::TEX_COORD:
      return uvBits;
    case draco::GeometryAttribute::NORMAL:
      return normalBits;
    default:
      return 0;  // generic data come back exactly
  }
}

// Valid indices run from 0 to vertexCount - 1: with 4 vertices, 3 passes and 4 fails. The
// comparison is unsigned, so 0xFFFFFFFF counts as a huge index and not as -1. The caller has
// already made sure that vertexCount is positive.
bool IndicesInRange(const void* indices, bool indices16, int indexCount, int vertexCount) {
  const auto limit = static_cast<uint32_t>(vertexCount);
  for (int i = 0; i < indexCount; ++i) {
    uint32_t v = indices16 ? static_cast<const uint16_t*>(indices)[i]
                           : static_cast<const uint32_t*>(indices)[i];
    if (v >= limit) return false;
  }
  return true;
}

// Answers null for a missing array, an unknown code or kind, or a component count outside 1 to 4.
// The indices are taken as already checked and indexCount as a multiple of 3.
std::unique_ptr<draco::Mesh> BuildMesh(const void** attrData, const int* attrTypes,
                                       const int* attrKinds, int attrCount, int vertexCount,
                                       const void* indices, bool indices16, int indexCount) {
  auto mesh = std::make_unique<draco::Mesh>();
  mesh->set_num_points(static_cast<uint32_t>(vertexCount));
  for (int a = 0; a < attrCount; ++a) {
    ComponentType ct{};
    draco::GeometryAttribute::Type kind{};
    const int components = attrTypes[a] & 0x0F;
    if (attrData[a] == nullptr || !ComponentOfCode(attrTypes[a], ct) || components < 1 ||
        components > 4 || !AttributeTypeOfKind(attrKinds[a], kind))
      return nullptr;
    // The arrays are read as tightly packed: one vertex follows the other with no padding.
    const int stride = ct.size * components;
    draco::GeometryAttribute ga;
    ga.Init(kind, nullptr, static_cast<int8_t>(components), ct.type, false, stride, 0);
    // The identity mapping (true) ties point i to value i, so the indices can serve as point
    // indices unchanged.
    const int id = mesh->AddAttribute(ga, true, static_cast<uint32_t>(vertexCount));
    if (id != a) return nullptr;
    // The cast comes before the multiplication, which could overflow int: 16 bytes times 200000000
    // vertices is 3200000000.
    mesh->attribute(id)->buffer()->Write(0, attrData[a], static_cast<size_t>(stride) * vertexCount);
  }
  const int faces = indexCount / 3;
  mesh->SetNumFaces(static_cast<size_t>(faces));
  for (int f = 0; f < faces; ++f) {
    draco::Mesh::Face face;
    for (int k = 0; k < 3; ++k) {
      const int i = 3 * f + k;
      face[k] = draco::PointIndex(indices16 ? static_cast<const uint16_t*>(indices)[i]
                                            : static_cast<const uint32_t*>(indices)[i]);
    }
    mesh->SetFace(draco::FaceIndex(static_cast<uint32_t>(f)), face);
  }
  return mesh;
}

// Encodes with the given method; false when Draco fails or the counts would not survive.
bool Encode(const draco::Mesh& mesh, int method, int posBits, int uvBits, int normalBits, int speed,
            int vertexCount, int faces, draco::EncoderBuffer& out) {
  draco::ExpertEncoder encoder(mesh);
  for (int a = 0; a < mesh.num_attributes(); ++a) {
    const draco::PointAttribute* pa = mesh.attribute(a);
    const int bits = QuantisationBits(pa->attribute_type(), posBits, uvBits, normalBits);
    // Integer attributes are left as they are, whatever their kind; the bit counts apply to
    // float32 alone.
    if (bits > 0 && pa->data_type() == draco::DT_FLOAT32) encoder.SetAttributeQuantization(a, bits);
  }
  encoder.SetSpeedOptions(speed, speed);
  encoder.SetEncodingMethod(method);
  // Must be set before encoding, or the encoder keeps no counts for the comparison below.
  encoder.SetTrackEncodedProperties(true);
  // The second attempt gets the same buffer, which may still hold the output of the first.
  out.Clear();
  if (!encoder.EncodeToBuffer(&out).ok()) return false;
  // A successful encoding can still be refused: if 100 points went in and 99 were encoded, the
  // answer is false and EncodeMesh goes on to the sequential method.
  return encoder.num_encoded_points() == static_cast<size_t>(vertexCount) &&
         encoder.num_encoded_faces() == static_cast<size_t>(faces);
}

int EncodeMesh(const void** attrData, const int* attrTypes, const int* attrKinds, int attrCount,
               int vertexCount, const void* indices, bool indices16, int indexCount,
               void** outHGlobal, int posBits, int uvBits, int normalBits, int speed) {
  if (attrData == nullptr || attrTypes == nullptr || attrKinds == nullptr || indices == nullptr)
    return 0;
  if (attrCount < 1 || attrCount > kMaxAttributes || vertexCount <= 0 || indexCount <= 0 ||
      indexCount % 3 != 0)
    return 0;
  // Needs the positive counts checked above and comes before any mesh is built, so a bad index
  // costs no copying.
  if (!IndicesInRange(indices, indices16, indexCount, vertexCount)) return 0;
  // Draco's decoders refuse a mesh with more points than its faces have corners.
  if (vertexCount > indexCount) return 0;
  // Bit counts outside 0 to 30 are refused, while speed is clamped: -3 becomes 0 and 12 becomes
  // 10.
  auto bitsOk = [](int b) { return b >= 0 && b <= 30; };
  if (!bitsOk(posBits) || !bitsOk(uvBits) || !bitsOk(normalBits)) return 0;
  if (speed < 0) speed = 0;
  if (speed > 10) speed = 10;

  std::unique_ptr<draco::Mesh> mesh = BuildMesh(attrData, attrTypes, attrKinds, attrCount,
                                                vertexCount, indices, indices16, indexCount);
  if (!mesh) return 0;
  const int faces = indexCount / 3;
  draco::EncoderBuffer buffer;
  // Speed 10 skips Edgebreaker and goes straight to the sequential method. At lower speeds that
  // method runs only when the first attempt failed or lost points or faces.
  bool ok = speed < 10 && Encode(*mesh, draco::MESH_EDGEBREAKER_ENCODING, posBits, uvBits,
                                 normalBits, speed, vertexCount, faces, buffer);
  if (!ok)
    ok = Encode(*mesh, draco::MESH_SEQUENTIAL_ENCODING, posBits, uvBits, normalBits, speed,
                vertexCount, faces, buffer);
  // The length is returned as an int, so a larger buffer cannot be reported and counts as failure.
  if (!ok || buffer.size() == 0 || buffer.size() > static_cast<size_t>(INT_MAX)) return 0;
  // The bytes move to a malloc block because buffer dies with this function. The caller owns the
  // block once the length is returned.
  void* block = std::malloc(buffer.size());
  if (block == nullptr) return 0;
  std::memcpy(block, buffer.data(), buffer.size());
  *outHGlobal = block;
  return static_cast<int>(buffer.size());
}

}  // namespace

// On failure the answer is 0 and *outHGlobal is null, unless outHGlobal itself is null. Clearing
// it before the try block matters: the handler frees whatever it holds, and free accepts null.
NORKADRACO_API int nkMeshDracoEncodeEx(const void** attrData, const int* attrTypes,
                                       const int* attrKinds, int attrCount, int vertexCount,
                                       const void* indices, bool indices16, int indexCount,
                                       void** outHGlobal, int posBits, int uvBits, int normalBits,
                                       int speed) {
  if (outHGlobal == nullptr) return 0;
  *outHGlobal = nullptr;
  try {
    return EncodeMesh(attrData, attrTypes, attrKinds, attrCount, vertexCount, indices, indices16,
                      indexCount, outHGlobal, posBits, uvBits, normalBits, speed);
  } catch (...) {
    // Nothing may unwind into the loader: it is a plain function pointer call.
    std::free(*outHGlobal);
    *outHGlobal = nullptr;
    return 0;
  }
}
