// The steps the glTF writers and the glb blob encoder share (see write_common.h).
#include "write_common.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "nkfcu/NkExports.h"

namespace nkgltf {

// Turns model objects into JSON pieces and frames a save. PrepareSave must succeed first: it
// proves the references that DracoExtension and Accessors2 then look up without testing, and it
// fills the layout. The writer builds its root from these pieces, and FinishSave uses the same
// layout to produce the binary.
Json Numbers(const double* v, size_t n) {
  Json a = Json::array();
  for (size_t i = 0; i < n; ++i) a.push_back(v[i]);
  return a;
}

// A matrix ends the method, because glTF does not allow it beside rotation, scale or translation.
// The one buffer serves all four reads, as each result is copied into JSON before the next read.
void WriteTransform(const CglTFNode& node, Json& out) {
  double m[16];
  if (node.Matrix(m)) {
    out["matrix"] = Numbers(m, 16);
    return;
  }
  if (node.Rotation(m)) out["rotation"] = Numbers(m, 4);
  if (node.Scale(m)) out["scale"] = Numbers(m, 3);
  if (node.Translation(m)) out["translation"] = Numbers(m, 3);
}

Json PrimitiveAttributes(const CglTFPrimitive& prim,
                         const std::function<Json(const CNkString& accessor)>& value) {
  Json attrs = Json::object();
  // AppendMember does not look for duplicates, so this set does.
  std::unordered_set<std::string> keys;
  for (int g = 0; g < 4; ++g) {
    for (const auto& e : prim.Attributes()->List(CglTFPrimitiveAttributes::EGroup(g))) {
      // Skipped before its key is recorded, so a later entry with the same key and a real accessor
      // can still be written.
      if (e.accessor.IsEmpty()) continue;
      std::string key = U8(e.key);
      if (!keys.insert(key).second) continue;
      AppendMember(attrs, std::move(key), value(e.accessor));
    }
  }
  return attrs;
}

Json DracoExtension(const CglTFPrimitive& prim, const ModelIndex& index) {
  Json ids = Json::object();
  const auto& draco = prim.DracoAttributes();
  // The id is the position in the list, and a repeated key keeps its first one without renumbering
  // the rest: POSITION, NORMAL, NORMAL, TEXCOORD_0 give 0, 1 and 3.
  for (size_t i = 0; i < draco.size(); ++i) {
    std::string key = U8(draco[i]);
    if (!ids.contains(key)) AppendMember(ids, std::move(key), static_cast<int>(i));
  }
  return Json{{"bufferView", index.View(prim.DracoBufferView())}, {"attributes", std::move(ids)}};
}

Json Accessors2(const CNkGeoModel& model, const ModelIndex& index) {
  Json out = Json::array();
  const CglTFAccessors& accessors = *model.constAccessors();
  // Collection order must be kept, since ModelIndex positions serve as indices into this array.
  for (int i = 0; i < accessors.Count(); ++i) {
    const CglTFAccessor* a = accessors.Item(i);
    Json j = Json::object();
    j["name"] = U8(a->Name());
    if (a->BufferView()) j["bufferView"] = index.View(a->BufferView());
    // Left out at zero, which is the glTF 2.0 default; the same goes for normalized when false.
    if (a->ByteOffset()) j["byteOffset"] = a->ByteOffset();
    j["componentType"] = a->ComponentType();
    if (a->Normalized()) j["normalized"] = true;
    j["count"] = a->DataCount();
    j["type"] = CglTFAccessor::DataTypeName(a->DataType());
    if (a->HasMin()) j["min"] = Numbers(a->Min().data(), a->Min().size());
    if (a->HasMax()) j["max"] = Numbers(a->Max().data(), a->Max().size());
    out.push_back(std::move(j));
  }
  return out;
}

bool PrepareSave(CNkGeoModel& model, const ModelIndex& index, BinaryLayout& layout) {
  std::string err;
  // The layout is computed only once the references hold; either failure leaves its reason in err.
  if (!CheckReferences(model, index, err) || !LayoutViews(*model.constBufferViews(), layout, err)) {
    SetInvalid(&model, err);
    return false;
  }
  return true;
}

void FinishSave(const CNkGeoModel& model, const BinaryLayout& layout, Json root, CMyJsonObj*& json,
                uint8_t*& binary, uint32_t& binaryLength) {
  double c[3];
  if (RtcCenter(model, c))
    root["extensions"]["CESIUM_RTC"]["center"] = Json::array({c[0], c[1], c[2]});
  auto* out = static_cast<uint8_t*>(NkAnswerAlloc(layout.total));
  // The layout must come from this model with its views unchanged, as it sets both the buffer size
  // and the offsets written to.
  FillBinary(*model.constBufferViews(), layout, out);
  auto* obj = new CMyJsonObj();
  obj->Adopt(std::move(root));
  // The outputs are assigned last, when both the JSON and the binary are complete.
  json = obj;
  binary = out;
  binaryLength = layout.total;
}

}  // namespace nkgltf
