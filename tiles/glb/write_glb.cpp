// WriteGltfBody.
#include <cmath>
#include <memory>
#include <string>

#include "body_kit/BuildErrors.h"
#include "draco/DracoCompression.h"
#include "glb/GlbLayout.h"
#include "glb/GlbWriter.h"
#include "gltf2/PrepareGltf2.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/ErrorOut.h"
#include "variants/TileVariant.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

// Turns a merged model and its material document into one binary glTF body. WriteGltfBody sets the
// model's centre, compresses on request, lets the model save itself as a JSON tree plus binary,
// completes the tree and passes both to PackGlb. Compression has to come before saving so that the
// saved data contains its result, and FinishBodyJson comes after the glTF 2.0 conversion because
// it inspects the "extensions" object found in the tree.
bool AnyDracoPrimitive(CNkGeoModel* model) {
  CglTFMeshes* meshes = model->Meshes();
  for (int m = 0; m < meshes->Count(); ++m)
    for (int p = 0; p < meshes->Item(m)->Count(); ++p)
      if (meshes->Item(m)->Item(p)->DracoBufferView() != nullptr) return true;
  return false;
}

// The result points into doc and is null when the member is missing or not an object.
const Json* MemberOf(const Json& doc, const char* key) {
  auto it = doc.find(key);
  return it != doc.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

void FinishBodyJson(Json& json, bool gltf2, bool hasRtc, bool compressed, const Json& source,
                    const CNkProCoordinateSystem& projected) {
  if (gltf2) {
    json["asset"] = {{"generator", "norka"}, {"version", "2.0"}};
  } else {
    json["asset"] = {{"generator", "norka"},
                     {"premultipliedAlpha", true},
                     {"version", "1.0"},
                     {"profile", {{"api", "WebGL"}, {"version", "1.0.2"}}}};
    json["scene"] = "defaultScene";
  }
  if (gltf2) {
    Json required = Json::array({"KHR_techniques_webgl"});
    if (compressed) required.push_back("KHR_draco_mesh_compression");
    json["extensionsRequired"] = std::move(required);
  }
  // A glTF 2.0 body with a centre, no Draco data and a written "CS" lists CESIUM_RTC,
  // KHR_techniques_webgl, KHR_texture_basisu and Norka, in that order.
  Json used = Json::array();
  if (hasRtc) used.push_back("CESIUM_RTC");
  used.push_back(gltf2 ? "KHR_techniques_webgl" : "KHR_binary_glTF");
  if (compressed) used.push_back("KHR_draco_mesh_compression");
  if (gltf2) used.push_back("KHR_texture_basisu");

  // No "extensions" object is created here; a tree without one gets no "CS". PrepareGltf2Json
  // leaves one in the tree, so glTF 2.0 bodies from WriteGltfBody reach the block.
  auto ext = json.find("extensions");
  if (ext != json.end() && ext->is_object()) {
    Json& norka = (*ext)["Norka"];
    // The lookup inserts a null when "Norka" is absent, which becomes an empty object. A value of
    // another type is left alone and gets no "CS".
    if (norka.is_null()) norka = Json::object();
    if (norka.is_object()) {
      const CNkGeoCoordinateSystem& geo = projected.GeoCS();
      norka["CS"] = {geo.SemimajorAxis(),         geo.InverseFlattening(),
                     projected.CentralMeridian(), projected.FalseEasting(),
                     projected.FalseNorthing(),   projected.ScaleFactor()};
      // glTF 2.0 forbids an extension object that "extensionsUsed" does not declare.
      if (gltf2) used.push_back("Norka");
    }
  }
  json["extensionsUsed"] = std::move(used);
  // Copied last, so a document member replaces one of the same name set above. For glTF 2.0
  // PrepareGltf2Json has already brought the members over in converted form.
  if (!gltf2)
    for (const auto& [key, value] : source.items()) json[key] = value;
}

uint8_t* WriteGltfBody(uint32_t version, bool draco, const double rtc[3], uint32_t* outLength,
                       CNkGeoModel* model, MaterialDocument& doc,
                       const CNkProCoordinateSystem& projected, NkErrorHandle* errorOut) {
  CNkRef<CNkGeoModel> held(model);
  *outLength = 0;
  const bool gltf2 = version == kGltf2VersionCode;
  const Json& source = doc.Json();
  // The body's CESIUM_RTC is the point the caller names, so the extension and its listing in
  // "extensionsUsed" always agree (a block glb stays in its own frame).
  const bool hasRtc = std::sqrt(rtc[0] * rtc[0] + rtc[1] * rtc[1] + rtc[2] * rtc[2]) > 0.001;
  // A centre the model already carries must not survive a zero rtc, hence the explicit clearing.
  if (hasRtc)
    model->SetECICenter(rtc);
  else
    model->ClearECICenter();

  bool compressed = false;
  // A Draco request has no effect on a glTF 1.0 body.
  if (gltf2 && draco) {
    DracoCompressModel(held.share(), MemberOf(source, "materials"), MemberOf(source, "techniques"));
    // Listed only when a primitive was compressed: a client without a decoder need not refuse
    // a body that carries no Draco data.
    compressed = AnyDracoPrimitive(model);
  }
  CMyJsonObj* written = nullptr;
  uint8_t* binary = nullptr;
  uint32_t binaryLength = 0;
  const bool saved = gltf2 ? model->SaveToGLTF2(written, binary, binaryLength)
                           : model->SaveToJson(written, binary, binaryLength);
  // Takes ownership before the result is tested, so an object left by a failed save is deleted as
  // well.
  std::unique_ptr<CMyJsonObj> jsonObj(written);
  if (!saved || !jsonObj) {
    // binary has no owning object, so both ways out after the save free it by hand.
    nkFreeMem(binary);
    nkframe::StoreObjectError(errorOut, model);
    return nullptr;
  }
  Json& json = jsonObj->Json();
  // Must precede FinishBodyJson, which puts "Norka" into the "extensions" object made here.
  if (gltf2) PrepareGltf2Json(model, json, doc);

  FinishBodyJson(json, gltf2, hasRtc, compressed, source, projected);

  // Serialized only now, after the last change to the tree, since PackGlb needs the final text
  // length for its header.
  std::string text;
  jsonObj->AppendUTF8Json(text);
  std::string error;
  uint8_t* body = PackGlb(gltf2 ? 2 : 1, text, binary, binaryLength, outLength, error);
  nkFreeMem(binary);
  if (body == nullptr) nkframe::StoreNewError(errorOut, nkframe::kErrBadContent, error.c_str());
  return body;
}

}  // namespace nktiles
