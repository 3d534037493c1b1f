// BuildI3dmBody and its feature table: positions, the up and right normals of each instance's
// orientation, scales and batch ids, with the RTC centre and the instance count.
#include <cmath>
#include <cstring>
#include <string>

#include "batch_table/BatchTable.h"
#include "body_kit/BuildErrors.h"
#include "body_writer/BodyWriter.h"
#include "frames/Frames.h"
#include "i3dm/I3dmBody.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/ErrorOut.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

// Length of the step used to turn a direction in the projected grid into one in the earth-centred
// frame.
constexpr double kProbeMetres = 100;

// Scales v to the given length in place. A zero vector stays zero instead of being divided by 0.
void Normalise(double v[3], double length = 1) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int i = 0; i < 3; ++i) v[i] = v[i] / l * length;
}

// The ECI point of a grid probe: (gx + v.x, gy + v.y) at height h + v.z.
void Probe(const CNkProCoordinateSystem& p, double gx, double gy, double h, const double v[3],
           double out[3]) {
  // Goes from grid to longitude and latitude and then to earth-centred coordinates; the height
  // takes no part in the first step.
  double lon = 0, lat = 0;
  CNkProCoordinateSystem::GaussToGeo(gx + v[0], gy + v[1], lon, lat, p);
  CNkGeoCoordinateSystem::LonLat2ECI(lon, lat, h + v[2], out[0], out[1], out[2], p.GeoCS());
}

// Writes n doubles as 32-bit floats and moves p past them, so each column of the feature table can
// be filled through its own running pointer.
void PutFloats(uint8_t*& p, const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(v[i]);
    std::memcpy(p, &f, 4);
    p += 4;
  }
}

}  // namespace

// The prefix must stand at the very start of the name. Set 3 with block "tree" gives
// "../../blk/3_tree.glb", while a built-in block carries no set id because its name is used alone.
std::string BlockUri(uint32_t setId, const CNkString& blockName) {
  if (blockName.Find(u"nkinbuilt_") == 0) return "../../blk/" + blockName.ToUtf8() + ".glb";
  return "../../blk/" + std::to_string(static_cast<int>(setId)) + "_" + blockName.ToUtf8() + ".glb";
}

// Lays the binary out as columns: positions, up, right, then optional scales and batch ids. The
// caller frees *binary with nkFreeMem. rotations must be as long as positions, since both are read
// with the same index.
void BuildI3dmFeatureTable(Json& table, uint8_t** binary, size_t* binaryLength,
                           const InstanceSet& set) {
  const size_t n = set.positions.size();
  // An emptied scales vector fails the size test, so the column is left out and every instance
  // shows at its natural size.
  const bool hasScale = set.scales.size() == n && n > 0;
  const int scaleComps = set.nonUniform ? 3 : 1;
  const bool hasBatch = set.records.GetCount() > 0;
  // Three vectors of 12 bytes make 36 per instance. With 3 instances, uniform scale and batch ids
  // this is 108 + 12 + 6 = 126 bytes.
  const size_t size = n * 36 + (hasScale ? n * 4 * scaleComps : 0) + (hasBatch ? n * 2 : 0);
  // Asks for at least one byte, though *binaryLength is still 0 for an empty set.
  auto* out = static_cast<uint8_t*>(NkAnswerAlloc(size > 0 ? size : 1));
  uint8_t* pos = out;
  uint8_t* up = out + 12 * n;
  uint8_t* right = out + 24 * n;
  uint8_t* scale = out + 36 * n;
  for (size_t i = 0; i < n; ++i) {
    PutFloats(pos, set.positions[i].data(), 3);
    // The instance's local up and right axes, turned by its rotation and stretched to the probe
    // length. An unrotated instance probes (gx, gy + 100, h) and (gx + 100, gy, h).
    double u[3] = {0, 1, 0}, r[3] = {1, 0, 0};
    RotateVectorByQuaternion(u, set.rotations[i].data());
    RotateVectorByQuaternion(r, set.rotations[i].data());
    Normalise(u, kProbeMetres);
    Normalise(r, kProbeMetres);
    double p[3], lon = 0, lat = 0, h = 0, gx = 0, gy = 0;
    // Positions are relative to the RTC centre; the conversion to longitude and latitude needs the
    // absolute point.
    for (int k = 0; k < 3; ++k) p[k] = set.positions[i][static_cast<size_t>(k)] + set.rtcCentre[k];
    CNkGeoCoordinateSystem::ECI2LonLat(p[0], p[1], p[2], lon, lat, h, set.projected.GeoCS());
    CNkProCoordinateSystem::GeoToGauss(lon, lat, gx, gy, set.projected);
    double pu[3], pr[3];
    Probe(set.projected, gx, gy, h, u, pu);
    Probe(set.projected, gx, gy, h, r, pr);
    for (int k = 0; k < 3; ++k) {
      // Probe minus instance point is the axis as seen in the earth-centred frame; normalising
      // afterwards removes the probe length and any stretch of the projection.
      pu[k] -= p[k];
      pr[k] -= p[k];
    }
    Normalise(pu);
    Normalise(pr);
    PutFloats(up, pu, 3);
    PutFloats(right, pr, 3);
    // With a uniform scale only the first component is written, which stands for all three.
    if (hasScale) PutFloats(scale, set.scales[i].data(), scaleComps);
  }
  table["POSITION"] = {{"byteOffset", 0}};
  table["NORMAL_UP"] = {{"byteOffset", 12 * n}};
  table["NORMAL_RIGHT"] = {{"byteOffset", 24 * n}};
  // From here the offset follows the columns actually present and ends as the binary's length, so
  // it must grow in step with the size computed above.
  size_t offset = 36 * n;
  if (hasScale) {
    table[set.nonUniform ? "SCALE_NON_UNIFORM" : "SCALE"] = {{"byteOffset", offset}};
    offset += n * 4 * scaleComps;
  }
  if (hasBatch) {
    table["BATCH_ID"] = {{"byteOffset", offset}};
    uint8_t* ids = out + offset;
    for (size_t i = 0; i < n; ++i) {
      // The batch id is the instance's index, which ties it to the record at the same place in the
      // batch table.
      const auto id = static_cast<uint16_t>(i);
      std::memcpy(ids + 2 * i, &id, 2);
    }
    offset += n * 2;
  }
  table["RTC_CENTER"] = {set.rtcCentre[0], set.rtcCentre[1], set.rtcCentre[2]};
  table["INSTANCES_LENGTH"] = n;
  *binary = out;
  *binaryLength = offset;
}

uint8_t* PackI3dm(std::string_view featureJson, const uint8_t* featureBinary,
                  size_t featureBinaryLength, std::string_view batchJson, std::string_view uri,
                  uint32_t* outLength, std::string& error) {
  const uint64_t fj = PaddedTo4(featureJson.size()), fb = featureBinaryLength;
  // Padding counts from the start of the feature binary. With fb = 126 and a batch JSON of 5
  // bytes, 131 rounds up to 132 and bj is 6.
  const uint64_t bj = PaddedTo4(fb + batchJson.size()) - fb;  // the batch table ends aligned
  // Summed in 64 bits, so an oversized body reaches the writer's check as its true length instead
  // of wrapping.
  const uint64_t total = 32 + fj + fb + bj + uri.size();
  BodyWriter body("i3dm", total);
  if (!body.Ok()) {
    error = body.Error();
    return nullptr;
  }
  body.Tag("i3dm");
  body.U32(1);
  // The header order is fixed: total length first, then the four section lengths, and the sections
  // must follow in that same order.
  body.U32(total);
  body.U32(fj);
  body.U32(fb);
  body.U32(bj);
  body.U32(0);
  body.U32(0);  // gltfFormat 0: the glTF is a URI
  body.Padded(featureJson, fj);
  body.Bytes(featureBinary, featureBinaryLength);
  body.Padded(batchJson, bj);
  body.Bytes(uri.data(), uri.size());
  return body.Finish(outLength);
}

// Builds the parts, packs them and turns a packing failure into a stored error.
uint8_t* BuildI3dmBody(const InstanceSet& set, uint32_t* outLength, NkErrorHandle* errorOut) {
  const std::string batch =
      set.records.GetCount() > 0 ? BatchTableText(set.geoClassId, set.records) : std::string();
  Json featureTable = Json::object();
  uint8_t* binary = nullptr;
  size_t fb = 0;
  BuildI3dmFeatureTable(featureTable, &binary, &fb, set);
  std::string feature;
  NkWriteJson(featureTable, feature);
  const std::string uri = BlockUri(set.setId, set.blockName);

  std::string error;
  uint8_t* body = PackI3dm(feature, binary, fb, batch, uri, outLength, error);
  // The body has its own copy of the bytes by now, so the binary is freed on success and failure
  // alike.
  nkFreeMem(binary);
  if (body == nullptr) nkframe::StoreNewError(errorOut, nkframe::kErrBadContent, error.c_str());
  return body;
}

}  // namespace nktiles
