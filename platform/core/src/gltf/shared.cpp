// Pieces every encoder of the object model shares: texts, the error status, member appends, the
// binary layout of the views and the index maps with their reference check.
#include <cstring>

#include "gltf_internal.h"

namespace nkgltf {

// Carries a model from named objects to a checked, laid-out binary. Building a ModelIndex comes
// first, because CheckReferences resolves names through it; LayoutViews then fixes an offset for
// each buffer view, and FillBinary copies the bytes to those offsets. Both passes walk the views
// in collection order, so the collection must not change between them. A failed check puts its
// reason in err, and SetInvalid turns such a reason into the error status of an object.
std::string U8(const CNkString& s) {
  return s.ToUtf8();
}
CNkString FromU8(std::string_view s) {
  return CNkString::FromUtf8(s);
}

// A null target is ignored. The reason is appended to a fixed prefix as UTF-8 and stored under
// code 5.
void SetInvalid(CNkObject* target, std::string_view reason) {
  if (!target) return;
  std::string text = "模型数据无效：";
  text += reason;
  target->SetError(5, CNkString::FromUtf8(text).c_str());
}

// Appends straight to the vector beneath the ordered object, which skips the key search that a
// normal insert makes for each member. A key already present is therefore not noticed, so distinct
// keys are up to the caller. The value must already be an object, or get_ref throws.
void AppendMember(Json& object, std::string key, Json value) {
  auto& members = object.get_ref<Json::object_t&>();
  static_cast<Json::object_t::Container&>(members).emplace_back(std::move(key), std::move(value));
}

bool LayoutViews(const CglTFBufferViews& views, BinaryLayout& layout, std::string& err) {
  layout.offsets.clear();
  layout.offsets.reserve(static_cast<size_t>(views.Count()));
  uint64_t at = 0;
  for (int i = 0; i < views.Count(); ++i) {
    // Rounds up to the next multiple of 4: views of 5 and 6 bytes start at 0 and 8, end at 14 and
    // give a total of 16.
    at = (at + 3) & ~uint64_t{3};
    layout.offsets.push_back(static_cast<uint32_t>(at));
    at += views.Item(i)->ByteLength();
    // The sum is kept in 64 bits so that it can't wrap before this test. The limit is itself a
    // multiple of 4, so rounding up afterwards still fits the 32-bit offsets and total.
    if (at > 0xFFFFFFF0u) {
      err = "binary of more than 4 GiB at view " + std::to_string(i);
      return false;
    }
  }
  layout.total = static_cast<uint32_t>((at + 3) & ~uint64_t{3});
  return true;
}

void FillBinary(const CglTFBufferViews& views, const BinaryLayout& layout, uint8_t* out) {
  // Zeroing first gives the padding between views a fixed value; a view that has a length but no
  // data also stays zero.
  if (layout.total) std::memset(out, 0, layout.total);
  for (int i = 0; i < views.Count(); ++i) {
    const CglTFBufferView* v = views.Item(i);
    if (v->ByteLength() && v->Data())
      std::memcpy(out + layout.offsets[static_cast<size_t>(i)], v->Data(), v->ByteLength());
  }
}

ModelIndex::ModelIndex(const CNkGeoModel& model) {
  // Emplace leaves an existing key alone, so the first of several objects with one name keeps it.
  // The positions are a snapshot and hold only while the collections keep their order.
  auto fill = [](Map& map, const auto* c) {
    map.reserve(static_cast<size_t>(c->Count()));
    for (int i = 0; i < c->Count(); ++i) map.emplace(c->Item(i)->Name().str(), i);
  };
  fill(m_accessors, model.constAccessors());
  fill(m_views, model.constBufferViews());
  fill(m_meshes, model.constMeshes());
  fill(m_nodes, model.constNodes());
}

// Gives -1 for a null, empty or unknown name, so callers test the result for being negative.
int ModelIndex::Lookup(const Map& map, const NkWChar* name) {
  if (!name || !*name) return -1;
  auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

// Stops at the first broken reference and describes it in err. Materials, child nodes and node
// meshes are not checked here; the writers leave out children and meshes they can't find.
bool CheckReferences(const CNkGeoModel& model, const ModelIndex& index, std::string& err) {
  const CglTFAccessors& accessors = *model.constAccessors();
  for (int i = 0; i < accessors.Count(); ++i) {
    const CglTFAccessor* a = accessors.Item(i);
    if (!a->ElementSize()) {
      err = "accessor " + U8(a->Name()) + " has component type " +
            std::to_string(a->ComponentType()) + " and type " + std::to_string(a->DataType());
      return false;
    }
    if (a->BufferView() && index.View(a->BufferView()) < 0) {
      err = "accessor " + U8(a->Name()) + " names the missing buffer view " +
            U8(CNkString(a->BufferView()));
      return false;
    }
  }
  const CglTFMeshes& meshes = *model.constMeshes();
  for (int m = 0; m < meshes.Count(); ++m) {
    const CglTFMesh* mesh = meshes.Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      const CglTFPrimitive* prim = mesh->Item(p);
      auto where = [&] {
        return "primitive " + std::to_string(p) + " of mesh " + U8(mesh->Name());
      };
      if (prim->Indices() && index.Accessor(prim->Indices()) < 0) {
        err = where() + " names the missing index accessor " + U8(CNkString(prim->Indices()));
        return false;
      }
      for (int g = 0; g < 4; ++g) {
        for (const auto& e : prim->Attributes()->List(CglTFPrimitiveAttributes::EGroup(g))) {
          // An attribute without an accessor is no error, since PrimitiveAttributes skips it too.
          if (e.accessor.IsEmpty() || index.Accessor(e.accessor.c_str()) >= 0) continue;
          err = where() + " names the missing accessor " + U8(e.accessor);
          return false;
        }
      }
      if (prim->DracoBufferView() && index.View(prim->DracoBufferView()) < 0) {
        err = where() + " names the missing Draco buffer view " +
              U8(CNkString(prim->DracoBufferView()));
        return false;
      }
    }
  }
  return true;
}

}  // namespace nkgltf
