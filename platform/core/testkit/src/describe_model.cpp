// DescribeModel: a canonical text of a model, for tests that compare decodes.
#include <cstdio>
#include <sstream>

#include "nkcore/testkit/GltfModelBuilder.h"

namespace nktest {
namespace {

std::string U8(const CNkString& s) {
  return s.ToUtf8();
}
// A null pointer becomes "-", so an absent reference reads differently from an empty name, which
// prints as nothing.
std::string U8(const NkWChar* s) {
  return s ? CNkString(s).ToUtf8() : std::string("-");
}

std::string Num(double v) {
  char buf[32];
  // Seventeen significant digits identify a finite double exactly, so two decodes that differ in
  // the last bit give different text; 0.1 prints as 0.10000000000000001. The longest result has 24
  // characters, which fits the buffer.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

template <class T>
std::string List(const T* v, size_t n) {
  std::string out = "[";
  // The comma goes before an element and is skipped for the first, so an empty list prints as
  // "[]".
  for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + Num(v[i]);
  return out + "]";
}

uint64_t Fnv(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  // The xor comes before the multiplication, which makes the result depend on the order of the
  // bytes. Unsigned overflow wraps, and an empty view yields the start value.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace

std::string DescribeModel(const CNkGeoModel& model) {
  std::ostringstream out;
  // One buffer serves all the getters below, sized for the 16 values of a matrix. Its content
  // counts only right after a getter has returned true, since the next one reuses it.
  double c[16];
  if (model.ECICenter(c)) out << "eci " << List(c, 3) << "\n";
  if (model.LBHCenter(c)) out << "lbh " << List(c, 3) << "\n";
  out << "matMode " << model.GetIsMatMode() << "\n";
  const CglTFBufferViews& views = *model.constBufferViews();
  for (int i = 0; i < views.Count(); ++i) {
    const CglTFBufferView* v = views.Item(i);
    // std::hex stays set on the stream, so std::dec has to follow the hash or the numbers printed
    // later would turn hexadecimal.
    out << "view " << U8(v->Name()) << " len=" << v->ByteLength() << " target=" << v->Target()
        << " stride=" << v->ByteStride() << " fnv=" << std::hex << Fnv(v->Data(), v->ByteLength())
        << std::dec << "\n";
  }
  const CglTFAccessors& accessors = *model.constAccessors();
  for (int i = 0; i < accessors.Count(); ++i) {
    const CglTFAccessor* a = accessors.Item(i);
    out << "accessor " << U8(a->Name()) << " view=" << U8(a->BufferView())
        << " offset=" << a->ByteOffset() << " comp=" << a->ComponentType()
        << " count=" << a->DataCount() << " type=" << a->DataType() << " norm=" << a->Normalized();
    if (a->HasMin()) out << " min=" << List(a->Min().data(), a->Min().size());
    if (a->HasMax()) out << " max=" << List(a->Max().data(), a->Max().size());
    out << "\n";
  }
  const CglTFMeshes& meshes = *model.constMeshes();
  for (int i = 0; i < meshes.Count(); ++i) {
    const CglTFMesh* m = meshes.Item(i);
    out << "mesh " << U8(m->Name()) << " block=" << U8(m->BlockName()) << "\n";
    for (int p = 0; p < m->Count(); ++p) {
      const CglTFPrimitive* prim = m->Item(p);
      out << "  prim mode=" << prim->Mode() << " indices=" << U8(prim->Indices())
          << " material=" << U8(prim->Material());
      // The labels are indexed by the numeric value of EGroup, so their order has to follow that
      // enum.
      static const char* const kGroups[] = {"pos", "nor", "tex", "cus"};
      for (int g = 0; g < 4; ++g)
        for (const auto& e : prim->Attributes()->List(CglTFPrimitiveAttributes::EGroup(g)))
          out << " " << kGroups[g] << ":" << U8(e.key) << "=" << U8(e.accessor);
      if (prim->DracoBufferView()) {
        out << " draco=" << U8(prim->DracoBufferView());
        for (const auto& k : prim->DracoAttributes()) out << "," << U8(k);
      }
      out << "\n";
    }
  }
  const CglTFNodes& nodes = *model.constNodes();
  for (int i = 0; i < nodes.Count(); ++i) {
    const CglTFNode* n = nodes.Item(i);
    out << "node " << U8(n->Name()) << " meshes=";
    for (int k = 0; k < n->MeshCount(); ++k) out << (k ? "," : "") << U8(n->GetMesh(k));
    out << " children=";
    for (int k = 0; k < n->ChildrenCount(); ++k) out << (k ? "," : "") << U8(n->GetChildren(k));
    if (n->Matrix(c)) out << " matrix=" << List(c, 16);
    if (n->Rotation(c)) out << " r=" << List(c, 4);
    if (n->Scale(c)) out << " s=" << List(c, 3);
    if (n->Translation(c)) out << " t=" << List(c, 3);
    out << "\n";
  }
  // The word is printed for an empty scene too, so that case still leaves a line to compare.
  out << "scene";
  for (int i = 0; i < model.constScene()->Count(); ++i)
    out << " " << U8(model.constScene()->Item(i));
  out << "\n";
  return out.str();
}

}  // namespace nktest
