// What the encoder is given for one primitive: the indexed triangle primitives of a model and,
// per primitive, the data, type and kind of each attribute.
#include "draco/DracoCompression.h"
#include "nkcore/process.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

void Log(const CNkString& text) {
  nkDebugLog(text.c_str());
}

// The match ignores case, so a technique's "NORMAL" also covers an attribute keyed "normal".
bool IsBuilt(const std::vector<CNkString>& built, const CNkString& key) {
  for (const CNkString& s : built)
    if (s.CompareNoCase(key.c_str()) == 0) return true;
  return false;
}

}  // namespace

// The codes are multiples of 0x10, which leaves the low digit free for the dimension code that
// GetAttributeData adds.
int DracoComponentCode(int componentType) {
  switch (componentType) {
    case 5126:
      return 0x10;
    case 5125:
      return 0x30;
    case 5123:
      return 0x50;
    case 5122:
      return 0x40;
    case 5121:
      return 0x60;
    // Signed bytes keep their sign (a decoder would read 0x60 data as unsigned).
    case 5120:
      return 0x70;
    default:
      return 0;
  }
}

// Appends to semantics without clearing it. An entry counts only if "isNkBuilded" is a true
// boolean and "semantic" is a string; others are skipped silently.
void ReadTechniqueAttributes(const Json& technique, std::vector<CNkString>& semantics) {
  auto attrs = technique.find("attributes");
  if (attrs == technique.end() || !attrs->is_object()) return;
  for (const auto& [name, a] : attrs->items()) {
    if (!a.is_object()) continue;
    auto built = a.find("isNkBuilded");
    auto semantic = a.find("semantic");
    if (built != a.end() && built->is_boolean() && built->get<bool>() && semantic != a.end() &&
        semantic->is_string())
      semantics.push_back(CNkString::FromUtf8(semantic->get<std::string>()));
  }
}

int CollectPrimitives(CglTFMeshes* meshes, std::vector<CglTFPrimitive*>& out) {
  for (int m = 0; m < meshes->Count(); ++m) {
    CglTFMesh* mesh = meshes->Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      CglTFPrimitive* prim = mesh->Item(p);
      // Mode 4 is a triangle list in glTF; strips, fans and primitives without an index accessor
      // name are left out. The collected pointers still belong to their meshes.
      if (prim->Mode() == 4 && prim->Indices() != nullptr && prim->Indices()[0] != 0)
        out.push_back(prim);
    }
  }
  return static_cast<int>(out.size());
}

bool GetAttributeData(CglTFAccessors* accessors, CglTFBufferViews* views, const CNkString& id,
                      uint32_t& vertexCount, int& typeCode, CglTFAccessor*& accessor,
                      CglTFBufferView*& view) {
  accessor = accessors->GetAccessor(id.c_str());
  view = accessor != nullptr ? views->GetBufferView(accessor->BufferView()) : nullptr;
  if (accessor == nullptr || view == nullptr) return false;  // nothing to read: stays as it is
  // The first attribute of a primitive sets the count and later ones must match it, so the caller
  // passes the same variable for the whole primitive.
  if (vertexCount == 0xFFFFFFFF) {
    vertexCount = accessor->DataCount();
  } else if (accessor->DataCount() != vertexCount) {
    Log(CNkString::Formatted("\n不同顶点属性的数据个数不相同( %d 和 %d)", vertexCount,
                             accessor->DataCount()));
    return false;
  }
  const int component = DracoComponentCode(accessor->ComponentType());
  if (component == 0) {
    Log(CNkString::Formatted("\nDraco压缩不支持顶点数据类型 %d", accessor->ComponentType()));
    return false;
  }
  if (accessor->DataType() < 0 || accessor->DataType() > 3) {
    Log(CNkString::Formatted("\nDraco压缩不支持顶点数据维数类型 %d", accessor->DataType()));
    return false;
  }
  // The encoder reads vertexCount tight elements: the data must lie inside the view.
  const uint64_t end =
      uint64_t{accessor->ByteOffset()} +
      uint64_t{accessor->DataCount()} * static_cast<uint64_t>(accessor->ElementSize());
  // The sum is 64-bit, so a large count cannot wrap to a small end. With offset 1200 and 100
  // elements of 12 bytes the end is 2400: a view of 2400 bytes passes, one of 2399 fails.
  if (end > view->ByteLength()) return false;
  // Data types 0 to 3 become dimension codes 1 to 4: component type 5126 with data type 2 gives
  // 0x10 + 2 + 1 = 0x13.
  typeCode = component + accessor->DataType() + 1;
  return true;
}

// Follows material to technique name to technique. A broken link at any step gives an empty list,
// and AssignDracoKinds then keeps the base kinds.
std::vector<CNkString> BuiltSemantics(const std::string& material, const Json* materials,
                                      const Json* techniques) {
  std::vector<CNkString> out;
  if (materials == nullptr || techniques == nullptr) return out;
  auto found = materials->find(material);
  if (found == materials->end() || !found->is_object()) return out;
  auto techName = found->find("technique");
  if (techName == found->end() || !techName->is_string()) return out;
  auto tech = techniques->find(techName->get<std::string>());
  if (tech != techniques->end() && tech->is_object()) ReadTechniqueAttributes(*tech, out);
  return out;
}

void AssignDracoKinds(const std::vector<int>& groups, const std::vector<CNkString>& built,
                      DracoAttributes& out) {
  // Indexed by the group number, so the order must match EGroup and groups may hold only 0 to 3.
  static const int kBaseKind[4] = {1, 3, 2, 4};  // position, normal, texcoord, custom
  out.kinds.assign(groups.size(), 0);
  bool anyBuilt = false;
  for (size_t i = 0; i < groups.size(); ++i) {
    const int g = groups[i];
    out.kinds[i] = kBaseKind[g];
    if ((g == CglTFPrimitiveAttributes::Normal || g == CglTFPrimitiveAttributes::Texcoord) &&
        IsBuilt(built, out.names[i])) {
      anyBuilt = true;
      if (g == CglTFPrimitiveAttributes::Normal) out.kinds[i] = 4;
    }
  }
  // A second pass is needed because a built attribute may come after texture coordinates already
  // given kind 2. A built normal sets the flag too: groups 0, 1, 2 with only the normal built end
  // as kinds 1, 4, 4.
  if (anyBuilt)
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i] == CglTFPrimitiveAttributes::Texcoord) out.kinds[i] = 4;
}

bool CollectPrimitiveAttributes(CglTFPrimitive* primitive, const Json* materials,
                                const Json* techniques, CglTFAccessors* accessors,
                                CglTFBufferViews* views, DracoAttributes& out) {
  const std::vector<CNkString> built =
      primitive->Material() == nullptr
          ? std::vector<CNkString>()
          : BuiltSemantics(CNkString(primitive->Material()).ToUtf8(), materials, techniques);
  // The reset also puts vertexCount back to its unset mark, so a reused out does not compare
  // against the previous primitive's count.
  out = DracoAttributes();
  const CglTFPrimitiveAttributes* attrs = primitive->Attributes();
  std::vector<int> groups;
  // Walking the groups in number order gives the encoder's attribute order; groups and the vectors
  // in out grow together, so one index means the same attribute in each.
  for (int g = 0; g < 4; ++g) {
    const auto group = static_cast<CglTFPrimitiveAttributes::EGroup>(g);
    for (int i = 0; i < attrs->Count(group); ++i) {
      CNkString id, key;
      attrs->Get(group, i, id, key);
      int type = 0;
      CglTFAccessor* acc = nullptr;
      CglTFBufferView* view = nullptr;
      // One unusable attribute gives up the whole primitive. out is then partly filled and has no
      // kinds, so it must not be encoded.
      if (!GetAttributeData(accessors, views, id, out.vertexCount, type, acc, view)) return false;
      groups.push_back(g);
      // Points into the view's own memory without copying, so the view's data must stay in place
      // until the encoder has read it.
      out.data.push_back(view->Data() + acc->ByteOffset());
      out.types.push_back(type);
      out.names.push_back(key);
      out.accessors.push_back(acc);
    }
  }
  AssignDracoKinds(groups, built, out);
  return !out.data.empty();
}

}  // namespace nktiles
