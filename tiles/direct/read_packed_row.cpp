// ReadPackedRow: the packed blob's tables read where they sit, checked for the plain shape.
#include <array>
#include <cmath>
#include <cstring>

#include "direct/AsciiText.h"
#include "direct/DirectRows.h"

namespace nktiles::direct {
namespace {

// Decodes one packed model from the arena into a RowModel and its accessors, primitives and
// attributes, accepting just one mesh on one node. The section directory gives each table's place,
// the string table then gives the name pool, and accessors are read before the primitives that
// refer to them. Names are kept as views into the arena's bytes, so that buffer must not move or
// be freed while the rows are in use. On a refusal the shared lists are cut back to their earlier
// sizes.
constexpr size_t kHeader = 64;

// Packs the first character into the lowest byte, which matches a four-byte tag loaded by U32 on a
// little-endian host.
constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// Byte range counted from the start of the blob. A table absent from the directory keeps length 0
// and so reads as having no records.
struct Section {
  uint64_t offset = 0, length = 0;
};

class Reader {
 public:
  Reader(const uint8_t* b, uint64_t size) : m_b(b), m_size(size) {}

  // Copies through memcpy because the address may be unaligned. No range check is made here, so
  // callers must have proved that the bytes lie inside the blob.
  uint32_t U32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, m_b + at, 4);
    return v;
  }
  uint16_t U16(uint64_t at) const {
    uint16_t v;
    std::memcpy(&v, m_b + at, 2);
    return v;
  }
  double F64(uint64_t at) const {
    double v;
    std::memcpy(&v, m_b + at, 8);
    return v;
  }

  // Works once per Reader: m_seen is not cleared, so a second pass would refuse the first table as
  // a duplicate.
  bool Sections() {
    if (m_size < kHeader || std::memcmp(m_b, "NKGM", 4) != 0) return false;
    if (U16(4) != 1 || (U16(6) & ~7u) != 0) return false;
    const uint64_t n = U32(56);
    // Dividing the remaining size avoids an overflowing product and proves that the whole
    // directory is readable. With 100 bytes, 36 remain after the header, so at most 3 entries fit.
    if (n > (m_size - kHeader) / 12) return false;
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t e = kHeader + 12 * i;
      const uint32_t tag = U32(e);
      const Section s{U32(e + 4), U32(e + 8)};
      // The length is compared with what remains after the offset, so the later reads inside a
      // section need to be checked only against its length.
      if (s.offset % 8 || s.offset > m_size || s.length > m_size - s.offset) return false;
      const int table = TableOf(tag);
      if (table < 0) return false;  // a table we do not know: the object path decides
      if (m_seen & (1u << table)) return false;
      m_seen |= 1u << table;
      *Slots()[table] = s;
    }
    return true;
  }

  // Refuses a table that ends in a partial record. An empty table passes with count 0.
  bool Records(const Section& s, uint64_t size, uint64_t& count) const {
    if (s.length % size) return false;
    count = s.length / size;
    return true;
  }

  // A string's bytes in the pool, not empty.
  bool Span(uint32_t index, std::string_view& out) const {
    if (index == kNone || index >= m_strCount) return false;
    // Each index entry is an offset and a length, 8 bytes together, placed after the leading
    // count. The offset is relative to the pool, not to the section.
    const uint64_t off = U32(m_str.offset + 4 + 8 * uint64_t{index});
    const uint64_t len = U32(m_str.offset + 8 + 8 * uint64_t{index});
    if (off > m_poolLength || len > m_poolLength - off || len == 0) return false;
    out = std::string_view(reinterpret_cast<const char*>(m_b + m_pool + off),
                           static_cast<size_t>(len));
    return true;
  }

  // Printable ASCII only: the object path keeps these names as UTF-16 and back, and compares
  // material names ignoring case, which for ASCII is a plain byte rule.
  bool String(uint32_t index, std::string_view& out) const {
    return Span(index, out) && PrintableAscii(out.data(), out.size());
  }

  // A string that must equal a known printable one (a key, a name read before): the comparison
  // checks it.
  bool Equals(uint32_t index, std::string_view known) const {
    std::string_view s;
    return Span(index, s) && s == known;
  }

  // Needs the section positions from Sections and must succeed before any Span call. With 3
  // strings the pool starts 4 + 24 = 28 bytes into the section.
  bool Strings() {
    if (m_str.length < 4) return false;
    m_strCount = U32(m_str.offset);
    if (m_strCount > (m_str.length - 4) / 8) return false;
    m_pool = m_str.offset + 4 + 8 * m_strCount;
    m_poolLength = m_str.offset + m_str.length - m_pool;
    return true;
  }

  // Here at and n count doubles, not bytes. The limit m_boundsCount is set in Read, so until then
  // any non-empty request is refused.
  bool Bound(uint64_t at, uint64_t n, double* out) const {
    if (at > m_boundsCount || n > m_boundsCount - at) return false;
    for (uint64_t i = 0; i < n; ++i) {
      out[i] = F64(m_bnds.offset + 8 * (at + i));
      if (std::isnan(out[i])) return false;  // bounds combine in another order here
    }
    return true;
  }

  bool Read(DirectRows& rows, size_t base);

 private:
  // The table's place in Slots(), -1 for a tag we do not know.
  static int TableOf(uint32_t tag) {
    switch (tag) {
      case Tag("STR "):
        return 0;
      case Tag("VIEW"):
        return 1;
      case Tag("ACCS"):
        return 2;
      case Tag("MESH"):
        return 3;
      case Tag("PRIM"):
        return 4;
      case Tag("ATTR"):
        return 5;
      case Tag("NODE"):
        return 6;
      case Tag("REFS"):
        return 7;
      case Tag("SCEN"):
        return 8;
      case Tag("BNDS"):
        return 9;
      case Tag("DATA"):
        return 10;
      default:
        return -1;
    }
  }
  std::array<Section*, 11> Slots() {
    return {&m_str,  &m_view, &m_acc,  &m_mesh, &m_prim, &m_attr,
            &m_node, &m_refs, &m_scen, &m_bnds, &m_data};
  }

  const uint8_t* m_b;
  uint64_t m_size;
  uint32_t m_seen = 0;
  Section m_str, m_view, m_acc, m_mesh, m_prim, m_attr, m_node, m_refs, m_scen, m_bnds, m_data;
  uint64_t m_strCount = 0, m_pool = 0, m_poolLength = 0, m_boundsCount = 0;
};

bool Reader::Read(DirectRows& rows, size_t base) {
  if (!Sections() || !Strings()) return false;
  uint64_t nView, nAcc, nMesh, nPrim, nAttr, nNode, nRefs, nScen;
  // These counts are the limits for the index checks below, and they must be known before any
  // record is read.
  if (!Records(m_bnds, 8, m_boundsCount) || !Records(m_view, 16, nView) ||
      !Records(m_acc, 28, nAcc) || !Records(m_mesh, 16, nMesh) || !Records(m_prim, 24, nPrim) ||
      !Records(m_attr, 8, nAttr) || !Records(m_node, 28, nNode) || !Records(m_refs, 4, nRefs) ||
      !Records(m_scen, 4, nScen))
    return false;
  // The cap of 64 lets one uint64_t mask track the accessors and another the views. Equal counts,
  // with no view used twice, mean that no view is left over.
  if (nMesh != 1 || nNode != 1 || nAcc == 0 || nView != nAcc || nAcc > 64) return false;

  RowModel row;
  const uint16_t flags = U16(6);
  row.hasEci = flags & 1;
  row.hasLbh = flags & 2;
  row.matMode = flags & 4;
  // The two header triples sit at bytes 8 to 31 and 32 to 55. A triple whose flag is clear is
  // stored as zeros whatever the bytes hold.
  for (int i = 0; i < 3; ++i) {
    row.eci[i] = row.hasEci ? F64(8 + 8 * static_cast<uint64_t>(i)) : 0;
    row.lbh[i] = row.hasLbh ? F64(32 + 8 * static_cast<uint64_t>(i)) : 0;
  }
  row.firstAccessor = static_cast<uint32_t>(rows.accessors.size());
  row.accessorCount = static_cast<uint32_t>(nAcc);
  row.firstPrimitive = static_cast<uint32_t>(rows.primitives.size());
  // Each primitive takes an index and a position accessor of its own: at most nAcc / 2 of them.
  const uint64_t m = m_mesh.offset;
  // The sum firstPrim + primCount is never formed before the range is checked by subtraction.
  const uint64_t firstPrim = U32(m + 8), primCount = U32(m + 12);
  if (primCount == 0 || 2 * primCount > nAcc || firstPrim > nPrim || primCount > nPrim - firstPrim)
    return false;
  ReserveRowLists(rows, nAcc, primCount, 3 * primCount);

  // Views: each one accessor's alone, so a view record is read through its accessor.
  uint64_t viewUsed = 0, slotUsed = 0;  // at most 64 of each
  // Marks index i in the mask and returns false if it was already marked. The index must be below
  // 64, so callers compare it with the count first.
  auto once = [](uint64_t& mask, uint64_t i) {
    const uint64_t bit = uint64_t{1} << i;
    if (mask & bit) return false;
    mask |= bit;
    return true;
  };
  const size_t firstAcc = rows.accessors.size();
  for (uint64_t i = 0; i < nAcc; ++i) {
    const uint64_t r = m_acc.offset + 28 * i;
    RowAccessor& a = rows.accessors.emplace_back();  // filled in place; dropped on failure
    if (!String(U32(r), a.name)) return false;
    const uint32_t view = U32(r + 4);
    if (view >= nView || !once(viewUsed, view)) return false;
    a.view = view;
    if (U32(r + 8) != 0) return false;  // byte offset
    const uint32_t ct = U32(r + 12);
    const uint8_t type = m_b[r + 20];
    if (type > 3) return false;  // SCALAR..VEC4
    if (ct != 5120 && ct != 5121 && ct != 5122 && ct != 5123 && ct != 5125 && ct != 5126)
      return false;
    a.componentType = static_cast<int>(ct);
    a.type = type;
    a.comps = type + 1;
    a.count = U32(r + 16);
    a.normalized = m_b[r + 21] != 0;
    const bool hasMin = m_b[r + 22] != 0, hasMax = m_b[r + 23] != 0;
    // Minimum and maximum come together or not at all, and an accessor without elements is
    // refused.
    if (hasMin != hasMax || a.count == 0) return false;
    a.bounds = hasMin;
    // The maximum directly follows the minimum in the bounds table: for a VEC3 starting at 6,
    // values 6 to 8 are the minimum and 9 to 11 the maximum.
    if (a.bounds && (!Bound(U32(r + 24), static_cast<uint64_t>(a.comps), a.min) ||
                     !Bound(U32(r + 24) + static_cast<uint64_t>(a.comps),
                            static_cast<uint64_t>(a.comps), a.max)))
      return false;
    const int compSize = (ct == 5120 || ct == 5121) ? 1 : (ct == 5122 || ct == 5123) ? 2 : 4;
    const uint64_t elem = static_cast<uint64_t>(compSize * a.comps);
    // A VEC3 of 16-bit values takes 6 bytes and is refused, while a 2-byte scalar index passes
    // because scalars are exempt.
    if (elem % 4 != 0 && type != 0) return false;  // padded columns: not ours
    const uint64_t v = m_view.offset + 16 * uint64_t{view};
    if (!String(U32(v), a.viewName)) return false;
    const uint64_t dataOffset = U32(v + 4), length = U32(v + 8);
    // The view must hold exactly the tightly packed elements: 10 float VEC3 values need 120 bytes.
    // The product is formed in 64 bits, so a large count cannot wrap.
    if (length != elem * a.count || dataOffset > m_data.length ||
        length > m_data.length - dataOffset)
      return false;
    // Rebased from the data section to the arena, because base is where this blob starts there.
    a.offset = static_cast<uint32_t>(base + m_data.offset + dataOffset);
    a.length = static_cast<uint32_t>(length);
  }
  if (!NamesApart(rows.accessors.data() + firstAcc, nAcc) ||
      !ViewsApart(rows.accessors.data() + firstAcc, nAcc))
    return false;

  if (!String(U32(m), row.meshName) || U32(m + 4) != kNone) return false;
  row.primitiveCount = static_cast<uint32_t>(primCount);
  for (uint64_t p = firstPrim; p < firstPrim + primCount; ++p) {
    const uint64_t q = m_prim.offset + 24 * p;
    RowPrimitive prim;
    if (U32(q) > 6) return false;
    prim.mode = static_cast<int>(U32(q));
    const uint32_t indices = U32(q + 4);
    if (indices >= nAcc || !once(slotUsed, indices)) return false;
    // The reference stays valid because the accessor list no longer grows once the loop above has
    // ended.
    const RowAccessor& ia = rows.accessors[firstAcc + indices];
    if (ia.componentType != 5123 || ia.type != 0 || ia.normalized) return false;
    prim.indices = static_cast<uint32_t>(firstAcc + indices);
    if (U32(q + 8) != kNone) {
      if (!String(U32(q + 8), prim.material)) return false;
      prim.hasMaterial = true;
    }
    // One cursor runs through all four groups, so their attribute records must lie back to back in
    // group order.
    uint64_t at = U32(q + 12);
    prim.firstAttribute = static_cast<uint32_t>(rows.attributes.size());
    static const std::string_view kKeys[3] = {"POSITION", "NORMAL", "TEXCOORD_0"};
    for (int g = 0; g < 4; ++g) {
      const uint64_t n = U16(q + 16 + 2 * static_cast<uint64_t>(g));
      // Group 0 needs exactly one attribute, groups 1 and 2 may have one, and group 3 must be
      // empty, which also keeps kKeys[g] within its three entries.
      if (n > (g == 0 ? 1u : g == 3 ? 0u : 1u) || (g == 0 && n != 1)) return false;
      if (at > nAttr || n > nAttr - at) return false;
      for (uint64_t k = 0; k < n; ++k, ++at) {
        RowAttribute attr;
        attr.group = g;
        const uint32_t acc = U32(m_attr.offset + 8 * at);
        if (acc >= nAcc || !once(slotUsed, acc)) return false;
        attr.accessor = static_cast<uint32_t>(firstAcc + acc);
        if (!Equals(U32(m_attr.offset + 8 * at + 4), kKeys[g])) return false;
        attr.key = kKeys[g];
        if (g == 0) {
          const RowAccessor& pa = rows.accessors[attr.accessor];
          if (pa.componentType != 5126 || pa.type != 2) return false;
        }
        rows.attributes.push_back(attr);
      }
    }
    prim.attributeCount = static_cast<uint32_t>(rows.attributes.size()) - prim.firstAttribute;
    rows.primitives.push_back(prim);
  }
  // Every accessor must have been used by some primitive. For 3 accessors the full mask is 7; 64
  // is handled apart because shifting a 64-bit value by 64 is undefined.
  if (slotUsed != (nAcc == 64 ? ~uint64_t{0} : (uint64_t{1} << nAcc) - 1)) return false;

  const uint64_t r = m_node.offset;
  if (!String(U32(r), row.nodeName)) return false;
  const uint64_t mFirst = U32(r + 4), mCount = U32(r + 8), cCount = U32(r + 16);
  if (mCount != 1 || cCount != 0 || mFirst >= nRefs) return false;
  // The reference record holds a string index, so the node is tied to the mesh by name rather than
  // by position.
  if (!Equals(U32(m_refs.offset + 4 * mFirst), row.meshName)) return false;
  row.trs = U32(r + 20);
  if (row.trs & ~15u) return false;
  uint64_t at = U32(r + 24);
  // Reads a part only if its flag is set and then moves the cursor on, so absent parts take no
  // room. With flags 10, rotation starts at the cursor and translation 4 values later.
  auto take = [&](uint32_t flag, uint64_t count, double* out) {
    if (!(row.trs & flag)) return true;
    if (!Bound(at, count, out)) return false;
    at += count;
    return true;
  };
  if (!take(1, 16, row.matrix) || !take(2, 4, row.rotation) || !take(4, 3, row.scale) ||
      !take(8, 3, row.translation))
    return false;
  // The scene table is a count, which must be 1, followed by the string index of that node's name.
  if (nScen != 2 || U32(m_scen.offset) != 1) return false;
  if (!Equals(U32(m_scen.offset + 4), row.nodeName)) return false;
  // Appended last, after every check, so a failed read leaves no row behind and the caller need
  // not trim this list.
  rows.rows.push_back(row);
  return true;
}

}  // namespace

// The range from at to at + size must lie inside the arena; it is not checked here. The sizes are
// noted first because Read appends as it goes and can fail midway.
bool ReadPackedRow(DirectRows& rows, size_t at, size_t size) {
  const size_t accessors = rows.accessors.size(), primitives = rows.primitives.size(),
               attributes = rows.attributes.size();
  Reader reader(rows.arena.data() + at, size);
  if (reader.Read(rows, at)) return true;
  rows.accessors.resize(accessors);
  rows.primitives.resize(primitives);
  rows.attributes.resize(attributes);
  return false;
}

}  // namespace nktiles::direct
