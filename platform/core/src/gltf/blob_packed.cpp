// The packed form of a model blob (magic "NKGM", written by nkmodeldb pack): little-endian
// records read without parsing JSON. Layout: a 64-byte header (magic, u16 version 1, u16 flags
// 1 ECI / 2 LBH / 4 matrix mode, f64 eci[3], f64 lbh[3], u32 section count, u32 0), a table of
// {u32 tag, u32 offset, u32 length}, then 8-aligned sections:
//   "STR " u32 count, {u32 offset, u32 length} each, then the UTF-8 pool the offsets point into
//   "VIEW" {name, dataOffset (in DATA), byteLength, target}
//   "ACCS" {name, view, byteOffset, componentType, count, u8 type, u8 normalized, u8 hasMin,
//          u8 hasMax, boundsIndex (in BNDS: min then max, component count each)}
//   "MESH" {name, blockName, firstPrimitive, primitiveCount}
//   "PRIM" {mode, indices (accessor), material, firstAttribute, u16 count[4]}
//   "ATTR" {accessor, key}
//   "NODE" {name, firstMeshRef, meshRefCount, firstChildRef, childRefCount, trsFlags
//          (1 matrix, 2 rotation, 4 scale, 8 translation), trsIndex (in BNDS)}
//   "REFS" u32 string indices   "SCEN" u32 count, string indices   "BNDS" f64 values
//   "DATA" the view bytes, each view 4-aligned.
// Strings and objects are referred to by index; 0xFFFFFFFF is none.
#include <cstring>
#include <unordered_map>

#include "blob_doc.h"

namespace nkgltf {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr size_t kHeader = 64;

// Where a record sits, spelt out only when a message needs it (decoding builds no text).
struct Place {
  const char* what;
  uint64_t index = kNone;
  const char* after = "";
  // Joins the parts when a message is really built: Place{"packed node ", 7, " child"} gives
  // "packed node 7 child". An index of kNone leaves the number out, as for "packed scene".
  std::string Text() const {
    return what + (index == kNone ? std::string() : std::to_string(index)) + after;
  }
};

// The array type takes four letters and the closing zero, so a tag of another length does not
// compile. The first letter ends up in the lowest byte, which makes the tag readable in the blob.
uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// ---- writing

class Out {
 public:
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Pads relative to the start of this buffer, so it fits blob offsets only when called on the
  // buffer that holds the whole blob.
  void Align(size_t to) {
    while (bytes.size() % to) bytes.push_back(0);
  }
};

// Collects the texts of all sections and gives each distinct one a single index: "a", "b", "a"
// yield 0, 1, 0. An empty CNkString and a null pointer give kNone and take no entry.
class Strings {
 public:
  uint32_t Of(const CNkString& s) { return s.IsEmpty() ? kNone : Of(s.ToUtf8()); }
  uint32_t Of(const NkWChar* s) { return s ? Of(CNkString(s)) : kNone; }
  uint32_t Of(const std::string& s) {
    auto [it, added] = m_index.emplace(s, static_cast<uint32_t>(m_list.size()));
    if (added) m_list.push_back(s);
    return it->second;
  }
  // Offsets count from the start of the pool, not of the section: "ab" and "cde" are listed as {0,
  // 2} and {2, 3}. Texts added after this call would be missing, so it has to follow the last Of.
  void Write(Out& o) const {
    o.U32(static_cast<uint32_t>(m_list.size()));
    uint32_t at = 0;
    for (const auto& s : m_list) {
      o.U32(at);
      o.U32(static_cast<uint32_t>(s.size()));
      at += static_cast<uint32_t>(s.size());
    }
    for (const auto& s : m_list) o.Raw(s.data(), s.size());
  }

 private:
  std::unordered_map<std::string, uint32_t> m_index;
  std::vector<std::string> m_list;
};

}  // namespace

// Fills one buffer per section in a single pass over the model, with running counters standing in
// for positions in the shared sections, then lays out header, table and bodies. out is replaced
// only on success.
bool EncodePacked(const CNkGeoModel& model, std::vector<uint8_t>& out, std::string& err) {
  // The glb encoder's checks apply to both forms; its bytes are dropped.
  std::vector<uint8_t> probe;
  if (!EncodeGlb(model, probe, err)) return false;
  probe.clear();
  ModelIndex index(model);
  const CglTFBufferViews& views = *model.constBufferViews();
  const CglTFAccessors& accessors = *model.constAccessors();
  const CglTFMeshes& meshes = *model.constMeshes();
  const CglTFNodes& nodes = *model.constNodes();
  BinaryLayout layout;
  if (!LayoutViews(views, layout, err)) return false;
  Strings strings;
  Out view, acc, mesh, prim, attr, node, refs, scen, bnds;
  // The fields of each record must be written in the order and width that PackedReader::Read
  // expects; a view is four u32, 16 bytes.
  for (int i = 0; i < views.Count(); ++i) {
    const CglTFBufferView* v = views.Item(i);
    view.U32(strings.Of(v->Name()));
    view.U32(layout.offsets[static_cast<size_t>(i)]);
    view.U32(v->ByteLength());
    view.U32(v->Target());
  }
  // Index of the next free value in BNDS, shared by accessors and nodes. It has to grow by one
  // with each F64 written to bnds, or every later index points at the wrong value.
  uint32_t bounds = 0;
  for (int i = 0; i < accessors.Count(); ++i) {
    const CglTFAccessor* a = accessors.Item(i);
    acc.U32(strings.Of(a->Name()));
    int v = a->BufferView() ? index.View(a->BufferView()) : -1;
    acc.U32(v < 0 ? kNone : static_cast<uint32_t>(v));
    acc.U32(a->ByteOffset());
    acc.U32(static_cast<uint32_t>(a->ComponentType()));
    acc.U32(a->DataCount());
    acc.U8(static_cast<uint8_t>(a->DataType()));
    acc.U8(a->Normalized());
    acc.U8(a->HasMin());
    acc.U8(a->HasMax());
    acc.U32(bounds);
    // Min goes before max, with no second index stored: for three components starting at 10, min
    // is 10..12 and max 13..15, which the reader works out from the component count.
    for (const auto* b : {&a->Min(), &a->Max()})
      for (double d : *b) {
        bnds.F64(d);
        ++bounds;
      }
  }
  // Running positions in PRIM and ATTR, which hold the records of all meshes in a row. They are
  // not reset per mesh, because firstPrimitive and firstAttribute count from the start of the
  // section.
  uint32_t prims = 0, attrs = 0;
  for (int m = 0; m < meshes.Count(); ++m) {
    const CglTFMesh* me = meshes.Item(m);
    mesh.U32(strings.Of(me->Name()));
    mesh.U32(strings.Of(me->BlockName()));
    mesh.U32(prims);
    mesh.U32(static_cast<uint32_t>(me->Count()));
    for (int p = 0; p < me->Count(); ++p, ++prims) {
      const CglTFPrimitive* pr = me->Item(p);
      // A PRIM record has no field for a Draco view, so writing such a primitive would silently
      // lose its data.
      if (pr->DracoBufferView()) {
        err = "the packed form holds no Draco view (mesh " + U8(me->Name()) + ")";
        return false;
      }
      prim.U32(static_cast<uint32_t>(pr->Mode()));
      prim.U32(pr->Indices() ? static_cast<uint32_t>(index.Accessor(pr->Indices())) : kNone);
      prim.U32(strings.Of(pr->Material()));
      prim.U32(attrs);
      // Attributes are written group by group, and the four counts are the only trace of the
      // grouping: 2, 0, 1, 0 means two entries of group 0, then one of group 2.
      uint16_t counts[4] = {};
      for (int g = 0; g < 4; ++g) {
        for (const auto& e : pr->Attributes()->List(CglTFPrimitiveAttributes::EGroup(g))) {
          if (e.accessor.IsEmpty()) continue;  // an empty reference names nothing
          // The count is stored in 16 bits, so it is stopped before it could wrap to 0.
          if (counts[g] == 0xFFFF) {
            err = "more than 65535 attributes in one list";
            return false;
          }
          attr.U32(static_cast<uint32_t>(index.Accessor(e.accessor.c_str())));
          attr.U32(strings.Of(e.key));
          ++counts[g];
          ++attrs;
        }
      }
      for (uint16_t c : counts) prim.U16(c);
    }
  }
  // Number of u32 entries in REFS so far. Each node appends its mesh names and then its child
  // names: starting at 5, two meshes and three children give the ranges 5+2 and 7+3, and the next
  // node starts at 10.
  uint32_t refCount = 0;
  for (int n = 0; n < nodes.Count(); ++n) {
    const CglTFNode* no = nodes.Item(n);
    node.U32(strings.Of(no->Name()));
    uint32_t first = refCount;
    for (int k = 0; k < no->MeshCount(); ++k)
      if (index.Mesh(no->GetMesh(k).c_str()) >= 0) {
        refs.U32(strings.Of(no->GetMesh(k)));
        ++refCount;
      }
    node.U32(first);
    node.U32(refCount - first);
    first = refCount;
    // References that match no node are dropped while writing; the reader treats a child name
    // without a node as an error.
    for (int k = 0; k < no->ChildrenCount(); ++k)
      if (index.Node(no->GetChildren(k).c_str()) >= 0) {
        refs.U32(strings.Of(no->GetChildren(k)));
        ++refCount;
      }
    node.U32(first);
    node.U32(refCount - first);
    double v[16];
    uint32_t flags = 0;
    node.U32(0);  // flags, filled below
    // An offset and not a pointer, because the next writes may move the buffer. The real flags are
    // patched in once the transform parts are known.
    size_t flagsAt = node.bytes.size() - 4;
    node.U32(bounds);
    // The parts present follow one another in BNDS in the fixed order matrix, rotation, scale,
    // translation, which the reader repeats. With rotation and translation only, the flags are 10
    // and the translation starts 4 values after trsIndex.
    if (no->Matrix(v)) {
      flags |= 1;
      for (int i = 0; i < 16; ++i, ++bounds) bnds.F64(v[i]);
    }
    if (no->Rotation(v)) {
      flags |= 2;
      for (int i = 0; i < 4; ++i, ++bounds) bnds.F64(v[i]);
    }
    if (no->Scale(v)) {
      flags |= 4;
      for (int i = 0; i < 3; ++i, ++bounds) bnds.F64(v[i]);
    }
    if (no->Translation(v)) {
      flags |= 8;
      for (int i = 0; i < 3; ++i, ++bounds) bnds.F64(v[i]);
    }
    std::memcpy(&node.bytes[flagsAt], &flags, 4);
  }
  // Gathered first, because SCEN starts with the number of roots and some may fall away as
  // unresolved.
  std::vector<uint32_t> roots;
  for (int i = 0; i < model.constScene()->Count(); ++i)
    if (index.Node(model.constScene()->Item(i).c_str()) >= 0)
      roots.push_back(strings.Of(model.constScene()->Item(i)));
  scen.U32(static_cast<uint32_t>(roots.size()));
  for (uint32_t r : roots) scen.U32(r);
  Out str;
  // The string table is written once all other sections have asked for their indices, although it
  // comes first in the blob.
  strings.Write(str);
  Out data;
  data.bytes.resize(layout.total);
  FillBinary(views, layout, data.bytes.data());

  struct Section {
    uint32_t tag;
    const Out* body;
  };
  // The order here is the order in the blob. The table loop and the body loop both walk this
  // array, which keeps each offset matched to its body.
  const Section sections[] = {{Tag("STR "), &str},  {Tag("VIEW"), &view}, {Tag("ACCS"), &acc},
                              {Tag("MESH"), &mesh}, {Tag("PRIM"), &prim}, {Tag("ATTR"), &attr},
                              {Tag("NODE"), &node}, {Tag("REFS"), &refs}, {Tag("SCEN"), &scen},
                              {Tag("BNDS"), &bnds}, {Tag("DATA"), &data}};
  const uint32_t n = static_cast<uint32_t>(std::size(sections));
  Out o;
  // Four bytes only: the closing zero of the literal is not part of the magic.
  o.Raw("NKGM", 4);
  double c[3] = {0, 0, 0}, l[3] = {0, 0, 0};
  // The bits, not the values, say whether a centre is set; the six numbers are written either way,
  // so the header keeps its 64 bytes.
  uint16_t flags =
      (model.ECICenter(c) ? 1 : 0) | (model.LBHCenter(l) ? 2 : 0) | (model.GetIsMatMode() ? 4 : 0);
  o.U16(1);
  o.U16(flags);
  for (double d : c) o.F64(d);
  for (double d : l) o.F64(d);
  o.U32(n);
  o.U32(0);
  // First body offset: 64 + 12 * 11 = 196, rounded up to 200.
  uint64_t at = (kHeader + 12 * n + 7) & ~uint64_t{7};
  for (const auto& s : sections) {
    // Offsets and lengths are stored in 32 bits, so the end of each section is tested in 64 bits
    // before anything is narrowed.
    if (at + s.body->bytes.size() > 0xFFFFFFFFu) {
      err = "packed blob larger than 4 GiB";
      return false;
    }
    o.U32(s.tag);
    o.U32(static_cast<uint32_t>(at));
    o.U32(static_cast<uint32_t>(s.body->bytes.size()));
    // Rounds up to 8: a body of 10 bytes at 200 puts the next one at 216. Align(8) in the loop
    // below has to pad in the same way for the table to stay true.
    at = (at + s.body->bytes.size() + 7) & ~uint64_t{7};
  }
  for (const auto& s : sections) {
    o.Align(8);
    o.Raw(s.body->bytes.data(), s.body->bytes.size());
  }
  out.swap(o.bytes);
  return true;
}

// ---- reading

namespace {

// Reads the packed form in place. Sections checks the header and collects the table, ReadStrings
// sets up the string table, and Read then walks the record sections and fills the document. Each
// index or range taken from the blob is compared with its section before use. The reader keeps
// only references to the blob and to err, so both must outlive it.
class PackedReader {
 public:
  PackedReader(const std::vector<uint8_t>& b, std::string& err) : m_b(b), m_err(err) {}

  bool Fail(std::string why) {
    m_err = std::move(why);
    return false;
  }
  // Copies through memcpy, so the offset need not be aligned. The offset is not checked here:
  // callers must have established that the bytes exist.
  uint32_t U32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, &m_b[static_cast<size_t>(at)], 4);
    return v;
  }
  uint16_t U16(uint64_t at) const {
    uint16_t v;
    std::memcpy(&v, &m_b[static_cast<size_t>(at)], 2);
    return v;
  }
  double F64(uint64_t at) const {
    double v;
    std::memcpy(&v, &m_b[static_cast<size_t>(at)], 8);
    return v;
  }

  struct Span {
    uint64_t offset = 0, length = 0;
  };

  bool Sections() {
    const uint64_t size = m_b.size();
    // Comes first because the fixed header reads below reach up to byte 59.
    if (size < kHeader) return Fail("packed blob of " + std::to_string(size) + " bytes");
    if (U16(4) != 1) return Fail("packed version " + std::to_string(U16(4)));
    // Bits beyond the three known flags are refused, not ignored.
    if (U16(6) & ~7u) return Fail("packed flags " + std::to_string(U16(6)));
    uint64_t n = U32(56);
    // Dividing the space left avoids an overflowing product: a blob of 200 bytes leaves 136 after
    // the header, room for 11 entries.
    if (n > (size - kHeader) / 12)
      return Fail("packed section table of " + std::to_string(n) + " entries");
    for (uint64_t i = 0; i < n; ++i) {
      uint64_t e = kHeader + 12 * i;
      uint32_t tag = U32(e);
      Span s{U32(e + 4), U32(e + 8)};
      // The length is compared with what is left after the offset, so the sum is never formed. The
      // multiple of 8 keeps f64 values and view bytes aligned within the blob.
      if (s.offset % 8 || s.offset > size || s.length > size - s.offset)
        return Fail("packed section " + std::to_string(i) + " at " + std::to_string(s.offset) +
                    " of " + std::to_string(s.length) + " bytes, blob of " + std::to_string(size));
      // A repeated tag is an error, since only one span per tag could be kept. A tag that no
      // caller asks for is accepted and its body left unread.
      if (!m_sections.emplace(tag, s).second)
        return Fail("packed section " + std::to_string(i) + " repeated");
    }
    return true;
  }

  // A record section: its span and record count.
  bool Records(const char (&tag)[5], size_t recordSize, Span& s, uint64_t& count) {
    auto it = m_sections.find(Tag(tag));
    // A missing section counts as an empty one with no records, so a model without nodes, for
    // instance, needs no NODE entry.
    s = it == m_sections.end() ? Span{} : it->second;
    // Refuses a cut record at the end: a VIEW section of 40 bytes holds two records of 16 and 8
    // bytes over.
    if (s.length % recordSize)
      return Fail(std::string("packed section ") + tag + " of " + std::to_string(s.length) +
                  " bytes");
    count = s.length / recordSize;
    return true;
  }

  bool ReadStrings() {
    auto it = m_sections.find(Tag("STR "));
    if (it == m_sections.end()) return true;
    Span s = it->second;
    if (s.length < 4) return Fail("packed string table cut");
    uint64_t count = U32(s.offset);
    // Makes sure that the whole offset table lies inside the section before it is read; the 4
    // bytes taken off are the count itself.
    if (count > (s.length - 4) / 8)
      return Fail("packed string table of " + std::to_string(count) + " entries");
    // The pool follows the table: with 2 strings it begins 4 + 16 = 20 bytes into the section and
    // runs to the section's end.
    uint64_t pool = s.offset + 4 + 8 * count;
    uint64_t poolLength = s.offset + s.length - pool;
    m_strings.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t off = U32(s.offset + 4 + 8 * i), len = U32(s.offset + 8 + 8 * i);
      if (off > poolLength || len > poolLength - off)
        return Fail("packed string " + std::to_string(i) + " outside its pool");
      m_strings.emplace_back(reinterpret_cast<const char*>(&m_b[static_cast<size_t>(pool + off)]),
                             static_cast<size_t>(len));
    }
    return true;
  }

  // Looks up a string index for a record. kNone is valid and gives an empty text; any other index
  // must lie inside the table. where is turned into text only when that fails.
  bool String(uint32_t index, std::string& out, const Place& where) {
    if (index == kNone) {
      out.clear();
      return true;
    }
    if (index >= m_strings.size())
      return Fail(where.Text() + " names string " + std::to_string(index));
    out = m_strings[index];
    return true;
  }

  // Appends count values of BNDS to out without clearing it, so a caller that reuses a vector has
  // to empty it first. It depends on m_bounds and m_boundsCount, which Read sets through Records.
  bool Bounds(uint64_t first, uint64_t count, std::vector<double>& out, const Place& where) {
    if (first > m_boundsCount || count > m_boundsCount - first)
      return Fail(where.Text() + " bounds " + std::to_string(first) + "+" + std::to_string(count) +
                  " outside " + std::to_string(m_boundsCount));
    for (uint64_t i = 0; i < count; ++i) out.push_back(F64(m_bounds.offset + 8 * (first + i)));
    return true;
  }

  bool Read(BlobDoc& doc, const std::shared_ptr<std::vector<uint8_t>>& blob) {
    if (!Sections() || !ReadStrings()) return false;
    Span data, view, acc, mesh, prim, attr, node, refs, scen;
    uint64_t nView, nAcc, nMesh, nPrim, nAttr, nNode, nRefs, unused;
    // The record sizes must match what EncodePacked writes: ACCS, for example, is five u32, four
    // u8 and one u32, 28 bytes. After this step the loops can read any record below its count
    // without further size checks.
    if (!Records("DATA", 1, data, unused) || !Records("BNDS", 8, m_bounds, m_boundsCount) ||
        !Records("VIEW", 16, view, nView) || !Records("ACCS", 28, acc, nAcc) ||
        !Records("MESH", 16, mesh, nMesh) || !Records("PRIM", 24, prim, nPrim) ||
        !Records("ATTR", 8, attr, nAttr) || !Records("NODE", 28, node, nNode) ||
        !Records("REFS", 4, refs, nRefs) || !Records("SCEN", 4, scen, unused))
      return false;
    if (nView > kMaxObjects || nAcc > kMaxObjects || nMesh > kMaxObjects || nNode > kMaxObjects)
      return Fail("more than " + std::to_string(kMaxObjects) + " objects in one collection");
    // The document shares ownership of the blob, since the view bytes are not copied and doc.bytes
    // points into the DATA section.
    doc.keeper = blob;
    doc.bytes = blob->data() + data.offset;
    doc.size = data.length;
    uint16_t flags = U16(6);
    if (flags & 1) doc.eci = std::array<double, 3>{F64(8), F64(16), F64(24)};
    if (flags & 2) doc.lbh = std::array<double, 3>{F64(32), F64(40), F64(48)};
    doc.matMode = flags & 4;
    for (uint64_t i = 0; i < nView; ++i) {
      uint64_t r = view.offset + 16 * i;
      DocView v;
      if (!String(U32(r), v.name, Place{"packed view"})) return false;
      v.offset = U32(r + 4);
      v.length = U32(r + 8);
      v.target = U32(r + 12);
      doc.views.push_back(std::move(v));
    }
    for (uint64_t i = 0; i < nAcc; ++i) {
      uint64_t r = acc.offset + 28 * i;
      DocAccessor a;
      const Place where{"packed accessor ", i};
      if (!String(U32(r), a.name, where)) return false;
      // kNone leaves the optional empty, which marks an accessor without a view.
      if (U32(r + 4) != kNone) a.view = U32(r + 4);
      a.offset = U32(r + 8);
      // As in the glb reader, a code above 0xFFFF becomes 0, so the cast cannot turn it into
      // another valid code.
      a.componentType = U32(r + 12) <= 0xFFFF ? static_cast<int>(U32(r + 12)) : 0;
      a.count = U32(r + 16);
      // A type byte beyond MAT4, the last known type, is stored as -1 instead of being taken for a
      // type.
      a.dataType = m_b[static_cast<size_t>(r + 20)] <= CglTFAccessor::MAT4
                       ? m_b[static_cast<size_t>(r + 20)]
                       : -1;
      a.normalized = m_b[static_cast<size_t>(r + 21)] != 0;
      uint64_t n = static_cast<uint64_t>(CglTFAccessor::ComponentCountOf(a.dataType));
      uint64_t at = U32(r + 24);
      if (m_b[static_cast<size_t>(r + 22)]) {
        if (!Bounds(at, n, a.min, where)) return false;
        // Steps over min only when it is stored. With hasMin 0 and hasMax 1, max starts at
        // boundsIndex itself.
        at += n;
      }
      if (m_b[static_cast<size_t>(r + 23)] && !Bounds(at, n, a.max, where)) return false;
      doc.accessors.push_back(std::move(a));
    }
    for (uint64_t i = 0; i < nMesh; ++i) {
      uint64_t r = mesh.offset + 16 * i;
      DocMesh m;
      const Place where{"packed mesh ", i};
      if (!String(U32(r), m.name, where) || !String(U32(r + 4), m.blockName, where)) return false;
      uint64_t first = U32(r + 8), count = U32(r + 12);
      if (first > nPrim || count > nPrim - first)
        return Fail(where.Text() + " primitives outside " + std::to_string(nPrim));
      for (uint64_t p = first; p < first + count; ++p) {
        uint64_t q = prim.offset + 24 * p;
        DocPrimitive dp;
        dp.mode = static_cast<int>(U32(q) <= 6 ? U32(q) : 4);
        if (U32(q) > 6) return Fail(where.Text() + " has mode " + std::to_string(U32(q)));
        if (U32(q + 4) != kNone) dp.indices = U32(q + 4);
        if (U32(q + 8) != kNone) {
          std::string material;
          if (!String(U32(q + 8), material, where)) return false;
          dp.material = material;
        }
        uint64_t a = U32(q + 12);
        // The position a is not reset between groups: the lists follow each other in ATTR, and g
        // is what gives each attribute its group back.
        for (int g = 0; g < 4; ++g) {
          uint64_t n = U16(q + 16 + 2 * static_cast<uint64_t>(g));
          if (a > nAttr || n > nAttr - a)
            return Fail(where.Text() + " attributes outside " + std::to_string(nAttr));
          for (uint64_t k = 0; k < n; ++k, ++a) {
            DocAttribute da;
            da.group = g;
            da.accessor = U32(attr.offset + 8 * a);
            if (!String(U32(attr.offset + 8 * a + 4), da.key, where)) return false;
            dp.attributes.push_back(std::move(da));
          }
        }
        m.primitives.push_back(std::move(dp));
      }
      doc.meshes.push_back(std::move(m));
    }
    std::unordered_map<std::string_view, uint64_t> nodeIndex;  // views into the string table
    std::vector<std::pair<uint64_t, uint64_t>> childRefs;
    for (uint64_t i = 0; i < nNode; ++i) {
      uint64_t r = node.offset + 28 * i;
      DocNode n;
      const Place where{"packed node ", i};
      if (!String(U32(r), n.name, where)) return false;
      // The key must view the blob's string table. A view of n.name would dangle, as n is moved
      // away at the end of the loop body. With repeated names emplace keeps the first node.
      nodeIndex.emplace(U32(r) == kNone ? std::string_view() : m_strings[U32(r)], i);
      uint64_t mFirst = U32(r + 4), mCount = U32(r + 8), cFirst = U32(r + 12), cCount = U32(r + 16);
      if (mFirst > nRefs || mCount > nRefs - mFirst || cFirst > nRefs || cCount > nRefs - cFirst)
        return Fail(where.Text() + " references outside " + std::to_string(nRefs));
      for (uint64_t k = mFirst; k < mFirst + mCount; ++k) {
        std::string name;
        if (!String(U32(refs.offset + 4 * k), name, where)) return false;
        n.meshNames.push_back(std::move(name));
      }
      // Child ranges are only remembered here, because a child may be a node that has not been
      // read yet; the second loop turns the names into indices.
      childRefs.push_back({cFirst, cCount});
      uint32_t trs = U32(r + 20);
      if (trs & ~15u) return Fail(where.Text() + " transform flags " + std::to_string(trs));
      uint64_t at = U32(r + 24);
      std::vector<double> v;
      // Reads one transform part if its flag is set and moves at past it; an absent part moves
      // nothing. The calls must therefore keep the order used for writing: for flags 10 the
      // rotation is read at trsIndex and the translation at trsIndex + 4.
      auto take = [&](uint32_t flag, uint64_t count, double* out) {
        if (!(trs & flag)) return true;
        v.clear();
        if (!Bounds(at, count, v, where)) return false;
        std::memcpy(out, v.data(), sizeof(double) * count);
        at += count;
        return true;
      };
      std::array<double, 16> m{};
      std::array<double, 4> q{};
      std::array<double, 3> s{}, t{};
      if (!take(1, 16, m.data()) || !take(2, 4, q.data()) || !take(4, 3, s.data()) ||
          !take(8, 3, t.data()))
        return false;
      // The local arrays are zero when a part is absent, so the flag decides whether the optional
      // is set at all.
      if (trs & 1) n.matrix = m;
      if (trs & 2) n.rotation = q;
      if (trs & 4) n.scale = s;
      if (trs & 8) n.translation = t;
      doc.nodes.push_back(std::move(n));
    }
    // Resolves a string index to a node position by name, for children and for scene roots alike.
    // A name that belongs to no node fails the whole read.
    auto nodeOf = [&](uint32_t str, uint64_t& out, const Place& where) {
      std::string name;
      if (!String(str, name, where)) return false;
      auto it = nodeIndex.find(name);
      if (it == nodeIndex.end()) return Fail(where.Text() + " names no node");
      out = it->second;
      return true;
    };
    for (uint64_t i = 0; i < nNode; ++i) {
      // These ranges were compared with the size of REFS in the first loop, so the reads need no
      // new check.
      for (uint64_t k = childRefs[i].first; k < childRefs[i].first + childRefs[i].second; ++k) {
        uint64_t c = 0;
        if (!nodeOf(U32(refs.offset + 4 * k), c, Place{"packed node ", i, " child"})) return false;
        doc.nodes[static_cast<size_t>(i)].children.push_back(c);
      }
    }
    if (scen.length) {
      uint64_t count = U32(scen.offset);
      // A section that is not empty holds at least the count word, as its length is a multiple of
      // 4, so the subtraction cannot wrap. With 12 bytes there is room for 2 roots.
      if (count > scen.length / 4 - 1)
        return Fail("packed scene of " + std::to_string(count) + " roots");
      for (uint64_t k = 0; k < count; ++k) {
        uint64_t r = 0;
        if (!nodeOf(U32(scen.offset + 4 + 4 * k), r, Place{"packed scene"})) return false;
        doc.scene.push_back(r);
      }
    }
    return true;
  }

 private:
  const std::vector<uint8_t>& m_b;
  std::string& m_err;
  std::unordered_map<uint32_t, Span> m_sections;
  std::vector<std::string_view> m_strings;  // into the blob
  Span m_bounds;
  uint64_t m_boundsCount = 0;
};

}  // namespace

// Reads the blob and passes the document on to BuildModel. The shared pointer is handed over so
// that the document can keep the blob alive; on failure the result is nullptr and err holds the
// reason.
CNkGeoModel* DecodePacked(std::shared_ptr<std::vector<uint8_t>> blob, std::string& err) {
  BlobDoc doc;
  PackedReader reader(*blob, err);
  if (!reader.Read(doc, blob)) return nullptr;
  return BuildModel(doc, err);
}

}  // namespace nkgltf
