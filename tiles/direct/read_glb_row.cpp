// ReadGlbRow: the glb blob's JSON chunk scanned once for its buffer, views, accessors, material
// names, mesh, node and scene, into the same flat row the packed reader fills. The scan checks
// the whole chunk as strictly as the object path's JSON reader, so that a chunk the object path
// refuses is never taken; whatever it is unsure of (escapes in a name or key, a repeated member,
// numbers that are not plain) sends the row to the object path.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <new>
#include <type_traits>

#include "direct/AsciiText.h"
#include "direct/DecimalText.h"
#include "direct/DirectRows.h"
#include "direct/TextLoad.h"

namespace nktiles::direct {
namespace {

constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;
constexpr int kMaxDepth = 512;  // as the object path's reader
constexpr uint32_t kMax = 64;   // accessors, views, materials, primitives of a plain row

// n bytes against a literal of that length: with the length known, two overlapping loads of each
// compare most keys instead of a call.
template <size_t n>
[[gnu::always_inline]] inline bool SameBytes(const char* k, const char* literal) {
  static_assert(n >= 1);
  if constexpr (n > 16) {
    return std::memcmp(k, literal, n) == 0;
  } else if constexpr (n >= 8) {
    return LoadText<uint64_t>(k) == LoadText<uint64_t>(literal) &&
           LoadText<uint64_t>(k + n - 8) == LoadText<uint64_t>(literal + n - 8);
  } else if constexpr (n >= 4) {
    return LoadText<uint32_t>(k) == LoadText<uint32_t>(literal) &&
           LoadText<uint32_t>(k + n - 4) == LoadText<uint32_t>(literal + n - 4);
  } else if constexpr (n >= 2) {
    return LoadText<uint16_t>(k) == LoadText<uint16_t>(literal) &&
           LoadText<uint16_t>(k + n - 2) == LoadText<uint16_t>(literal + n - 2);
  } else {
    return *k == *literal;
  }
}

// A key's text and its closing quote, made where the code is compiled: the two are compared as
// one run of bytes.
template <size_t N>
struct QuotedKey {
  consteval QuotedKey(const char (&literal)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) text[i] = literal[i];
    text[N - 1] = '"';
  }
  char text[N];
};

uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> blank{};
  for (const unsigned char c : {' ', '\n', '\r', '\t'}) blank[c] = true;
  return blank;
}();

// A JSON text read where it sits. Every member function answers false for text the object path
// refuses and for text this reader does not reproduce; the row is then not taken.
// The byte at end must be a NUL the reader may look at: it stops every byte test (no blank, digit,
// quote or bracket is NUL), so single-byte tests need no bound.
class Scan {
 public:
  Scan(const char* p, const char* end) : m_p(p), m_end(end) {}

  void Blanks() {
    while (kBlank[static_cast<unsigned char>(*m_p)]) ++m_p;
  }
  bool AtEnd() {
    Blanks();
    return m_p == m_end;
  }
  bool Peek(char c) {
    if (*m_p == c) return true;  // no blank is a token
    Blanks();
    return *m_p == c;  // a NUL within the text is no token either
  }

  // A string's raw bytes; plain when they are printable ASCII without escapes (then they are
  // also the decoded text).
  bool String(std::string_view& out, bool& plain) {
    if (!Peek('"')) return false;
    const char* start = ++m_p;
    // Most strings are plain: their closing quote found and their bytes checked in one pass.
    if (const char* q = PlainJsonStringEnd(m_p, m_end)) {
      out = std::string_view(start, static_cast<size_t>(q - start));
      m_p = q + 1;
      plain = true;
      return true;
    }
    return StringByBytes(start, out, plain);
  }

  // The rest of a string that is not plain (or runs to the end), byte by byte.
  [[gnu::noinline]] bool StringByBytes(const char* start, std::string_view& out, bool& plain) {
    plain = true;
    while (m_p != m_end) {
      const auto c = static_cast<unsigned char>(*m_p);
      if (c == '"') {
        out = std::string_view(start, static_cast<size_t>(m_p - start));
        ++m_p;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        plain = false;
        if (!Escape()) return false;
      } else if (c >= 0x80) {
        plain = false;
        if (!Utf8()) return false;
      } else {
        plain = plain && c != 0x7f;
        ++m_p;
      }
    }
    return false;
  }

  // The key written as the literal, and its colon, passed over; false (nothing passed) for any
  // other key. Matched where it stands: the literal is plain, so an escaped or other key never
  // equals it.
  template <QuotedKey K>
  [[gnu::always_inline]] bool Key() {
    constexpr size_t n = sizeof K.text - 1;
    const char* k = m_p + 1;
    if (m_end - k <= static_cast<ptrdiff_t>(n) || !SameBytes<n + 1>(k, K.text)) return false;
    const char* const quote = m_p;
    m_p = k + n + 1;
    if (Peek(':')) {
      ++m_p;
      return true;
    }
    m_p = quote;  // the key without its colon: PlainKey() or AnyKey() refuse it
    return false;
  }

  // Any other key and its colon: false unless it is plain (keys that could decode to one this
  // reader knows are not ours).
  bool PlainKey() {
    std::string_view key;
    bool plain = false;
    if (!String(key, plain) || !plain || !Peek(':')) return false;
    ++m_p;
    return true;
  }

  // Any key of a value passed over, and its colon.
  bool AnyKey() {
    std::string_view key;
    bool plain = false;
    if (!String(key, plain) || !Peek(':')) return false;
    ++m_p;
    return true;
  }

  // A name the object path keeps as it stands: non-empty printable ASCII.
  bool Name(std::string_view& out) {
    bool plain = false;
    return String(out, plain) && plain && !out.empty();
  }

  // A non-negative integer written as digits only.
  bool Uint(uint64_t& out) {
    Blanks();
    const char* start = m_p;
    // Indices, counts and offsets are short: summed byte by byte, and anything else (a leading
    // zero before more digits, ten digits or more, a fraction or exponent) read in full below.
    // The digits are summed to the first non-digit (at the latest the NUL at the end); a sum of
    // ten digits or more wraps, and is then not taken.
    const char* p = m_p;
    uint64_t v = 0;
    for (unsigned d = 0; (d = static_cast<unsigned char>(*p - '0')) <= 9; ++p) v = v * 10 + d;
    const ptrdiff_t n = p - start;
    if (n > 0 && n < 10 && (n == 1 || *start != '0') && *p != '.' && *p != 'e' && *p != 'E') {
      out = v;
      m_p = p;
      return true;
    }
    return UintInFull(out);
  }

  [[gnu::noinline]] bool UintInFull(uint64_t& out) {
    const char* start = m_p;
    DecimalText n;
    if (!Number(n) || !n.integral || n.negative) return false;
    if (n.digits <= 19) {  // below 10^19, so the mantissa is the value
      out = n.mantissa;
      return true;
    }
    return std::from_chars(start, m_p, out).ec == std::errc();
  }

  // A number as the object path reads it into a double (integers through int64 or uint64).
  // Kept out of line: the reader inlines its steps, and this one is large.
  [[gnu::noinline]] bool Double(double& out) {
    Blanks();
    const char* start = m_p;
    DecimalText n;
    if (!Number(n)) return false;  // its own blank check finds none left
    if (n.integral) {
      if (n.digits <= 18) {  // below 10^18: an int64, as the object path reads it ("-0" is 0)
        const auto i = static_cast<int64_t>(n.mantissa);
        out = static_cast<double>(n.negative ? -i : i);
        return true;
      }
      int64_t i = 0;
      if (std::from_chars(start, m_p, i).ec == std::errc()) {
        out = static_cast<double>(i);
        return true;
      }
      uint64_t u = 0;
      if (n.negative || std::from_chars(start, m_p, u).ec != std::errc()) return false;
      out = static_cast<double>(u);
      return true;
    }
    if (ExactDecimal(n, out)) return true;
    return std::from_chars(start, m_p, out).ec == std::errc();  // out of range: not ours
  }

  bool Bool(bool& out) {
    Blanks();
    if (Word("true")) {
      out = true;
      return true;
    }
    out = false;
    return Word("false");
  }

  // Exactly n numbers.
  bool Doubles(double* out, uint32_t n) {
    uint32_t k = 0;
    return Array([&](uint32_t i) {
             if (i >= n) return false;
             ++k;
             return Double(out[i]);
           }) &&
           k == n;
  }

  // An object of members, each handled by member() with the scanner on its key's opening quote:
  // it takes the key with Key(literal) for each key it knows, else with PlainKey() or AnyKey().
  template <class F>
  bool Object(F&& member) {
    if (!Peek('{') || !Enter()) return false;
    if (Peek('}')) return Leave();
    for (;;) {
      if (!Peek('"') || !member()) return false;
      if (Peek(',')) {
        ++m_p;
        continue;
      }
      if (!Peek('}')) return false;
      return Leave();
    }
  }

  // An array of items handled by item(index).
  template <class F>
  bool Array(F&& item) {
    if (!Peek('[') || !Enter()) return false;
    if (Peek(']')) return Leave();
    for (uint32_t i = 0;; ++i) {
      if (!item(i)) return false;
      if (Peek(',')) {
        ++m_p;
        continue;
      }
      if (!Peek(']')) return false;
      return Leave();
    }
  }

  // Any value, checked and passed over.
  [[gnu::noinline]] bool Skip() {
    Blanks();
    if (m_p == m_end) return false;
    switch (*m_p) {
      case '{':
        return Object([this] { return AnyKey() && Skip(); });
      case '[':
        return Array([this](uint32_t) { return Skip(); });
      case '"': {
        std::string_view s;
        bool plain = false;
        return String(s, plain);
      }
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default: {
        DecimalText n;
        return Number(n);
      }
    }
  }

  // A leading byte-order mark is passed over, as the object path's reader does.
  void Bom() {
    if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
  }

 private:
  bool Enter() {
    ++m_p;
    return ++m_depth <= kMaxDepth;
  }
  bool Leave() {
    ++m_p;
    --m_depth;
    return true;
  }

  bool Word(const char* w) {
    const size_t n = std::strlen(w);
    if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, w, n) != 0) return false;
    m_p += n;
    return true;
  }

  // RFC 8259 number grammar, read once for its digits as well.
  [[gnu::always_inline]] bool Number(DecimalText& n) {
    Blanks();
    n = ReadDecimal(m_p, m_end);
    if (n.end == nullptr) return false;
    m_p = n.end;
    return true;
  }

  // m_p on the backslash.
  bool Escape() {
    if (m_end - m_p < 2) return false;
    const char e = m_p[1];
    m_p += 2;
    if (std::strchr("\"\\/bfnrt", e) != nullptr && e != 0) return true;
    if (e != 'u' || m_end - m_p < 4) return false;
    for (int k = 0; k < 4; ++k, ++m_p)
      if (!std::isxdigit(static_cast<unsigned char>(*m_p))) return false;
    return true;  // lone surrogates are read, as U+FFFD
  }

  // One shortest-form UTF-8 sequence of a scalar value; m_p on its first byte.
  bool Utf8() {
    const auto c = static_cast<unsigned char>(*m_p);
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      lo = c == 0xE0 ? 0xA0 : lo;
      hi = c == 0xED ? 0x9F : hi;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      lo = c == 0xF0 ? 0x90 : lo;
      hi = c == 0xF4 ? 0x8F : hi;
    } else {
      return false;
    }
    if (m_end - m_p <= more) return false;
    for (int k = 1; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(m_p[k]);
      if (b < lo || b > hi) return false;
      lo = 0x80;
      hi = 0xBF;
    }
    m_p += more + 1;
    return true;
  }

  const char* m_p;
  const char* m_end;
  int m_depth = 0;
};

// Members that matter are read once each: a repeated one (the later value would win) is not
// ours.
class Once {
 public:
  bool operator()(uint32_t bit) {
    if (m_seen & (1u << bit)) return false;
    m_seen |= 1u << bit;
    return true;
  }
  bool Has(uint32_t bit) const { return (m_seen & (1u << bit)) != 0; }

 private:
  uint32_t m_seen = 0;
};

struct GlbView {
  std::string_view name;
  uint64_t offset = 0, length = 0, stride = 0;
};

struct GlbAccessor {
  RowAccessor row;
  uint64_t view = 0;
};

struct GlbPrimitive {
  uint64_t mode = 4, indices = 0, material = 0;
  bool hasMaterial = false;
  uint64_t attribute[3] = {};  // POSITION, NORMAL, TEXCOORD_0
  bool has[3] = {};
};

// kMax slots, each made when the reader enters it and read only below the count it keeps:
// zeroing every slot of a row's document (some 17 KB) cost more than reading the row.
template <class T>
class Slots {
  static_assert(std::is_trivially_destructible_v<T> &&
                    !std::is_trivially_default_constructible_v<T>,
                "members initialized where declared");

 public:
  // Default-initialized: every member has its initializer, and value-initializing would zero the
  // whole slot first (a string instruction slow to start for a few hundred bytes).
  T& Fresh(uint32_t i) { return *::new (static_cast<void*>(m_raw[i].bytes)) T; }
  const T& operator[](uint64_t i) const {
    return *std::launder(reinterpret_cast<const T*>(m_raw[i].bytes));
  }

 private:
  struct alignas(T) Raw {
    unsigned char bytes[sizeof(T)];
  };
  Raw m_raw[kMax];
};

struct GlbDoc {
  uint64_t bufferLength = 0;
  uint32_t buffers = 0, views = 0, accessors = 0, materials = 0, meshes = 0, nodes = 0;
  Slots<GlbView> view;
  Slots<GlbAccessor> accessor;
  std::string_view material[kMax];
  std::string_view meshName;
  Slots<GlbPrimitive> primitive;
  uint32_t primitives = 0;
  RowModel node;
  uint64_t nodeMesh = 0;
  bool hasNodeMesh = false;
  uint64_t scene = 0;
  uint32_t scenes = 0;
  uint64_t sceneOfNodeZero = 0;  // bit per scene whose roots are exactly [0]
};

int TypeOfName(std::string_view t) {
  if (t.size() == 6) return SameBytes<6>(t.data(), "SCALAR") ? 0 : -1;
  if (t.size() != 4 || !SameBytes<3>(t.data(), "VEC") || t[3] < '2' || t[3] > '4') return -1;
  return t[3] - '1';
}

bool ReadBuffer(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i > 0) return false;
    ++d.buffers;
    Once once;
    return s.Object([&] {
      if (s.Key<"byteLength">()) return once(0) && s.Uint(d.bufferLength);
      if (s.Key<"uri">()) return false;
      return s.PlainKey() && s.Skip();
    }) && once.Has(0);
  });
}

bool ReadViews(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i >= kMax) return false;
    GlbView& v = d.view.Fresh(i);
    d.views = i + 1;
    Once once;
    uint64_t buffer = 1, target = 0;
    return s.Object([&] {
      if (s.Key<"name">()) return once(0) && s.Name(v.name);
      if (s.Key<"buffer">()) return once(1) && s.Uint(buffer);
      if (s.Key<"byteOffset">()) return once(2) && s.Uint(v.offset);
      if (s.Key<"byteLength">()) return once(3) && s.Uint(v.length);
      if (s.Key<"target">()) return once(5) && s.Uint(target);
      if (s.Key<"byteStride">()) return once(4) && s.Uint(v.stride);
      return s.PlainKey() && s.Skip();
    }) && once.Has(0) &&
           once.Has(3) && buffer == 0 && v.stride <= 252 && target <= 0xFFFFFFFFu;
  });
}

bool ReadAccessors(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i >= kMax) return false;
    GlbAccessor& a = d.accessor.Fresh(i);
    d.accessors = i + 1;
    Once once;
    uint64_t comp = 0, count = 0, offset = 0;
    std::string_view type;
    uint32_t mins = 0, maxs = 0;
    auto bounds = [&](double* out, uint32_t& n) {
      return s.Array([&](uint32_t k) {
        if (k >= 4) return false;
        n = k + 1;
        return s.Double(out[k]);
      });
    };
    if (!s.Object([&] {
          // The keys every accessor has first: most keys are then found in a few tries.
          if (s.Key<"name">()) return once(0) && s.Name(a.row.name);
          if (s.Key<"bufferView">()) return once(1) && s.Uint(a.view);
          if (s.Key<"componentType">()) return once(3) && s.Uint(comp);
          if (s.Key<"count">()) return once(4) && s.Uint(count);
          if (s.Key<"type">()) {
            bool typePlain = false;
            return once(5) && s.String(type, typePlain) && typePlain;
          }
          if (s.Key<"min">()) return once(7) && bounds(a.row.min, mins);
          if (s.Key<"max">()) return once(8) && bounds(a.row.max, maxs);
          if (s.Key<"byteOffset">()) return once(2) && s.Uint(offset);
          if (s.Key<"normalized">()) return once(6) && s.Bool(a.row.normalized);
          if (s.Key<"sparse">()) return false;
          return s.PlainKey() && s.Skip();
        }))
      return false;
    if (!once.Has(0) || !once.Has(1) || !once.Has(3) || !once.Has(4) || offset != 0) return false;
    if (comp != 5120 && comp != 5121 && comp != 5122 && comp != 5123 && comp != 5125 &&
        comp != 5126)
      return false;
    const int t = TypeOfName(type);
    if (t < 0 || count == 0 || count > 0xFFFFFFFFu) return false;
    a.row.componentType = static_cast<int>(comp);
    a.row.type = t;
    a.row.comps = t + 1;
    a.row.count = static_cast<uint32_t>(count);
    const auto comps = static_cast<uint32_t>(a.row.comps);
    if (once.Has(7) != once.Has(8)) return false;
    a.row.bounds = once.Has(7);
    return !a.row.bounds || (mins == comps && maxs == comps);
  });
}

bool ReadMaterials(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i >= kMax) return false;
    d.materials = i + 1;
    Once once;
    return s.Object([&] {
      if (s.Key<"name">()) return once(0) && s.Name(d.material[i]);
      return s.PlainKey() && s.Skip();
    }) && once.Has(0);
  });
}

bool ReadAttributes(Scan& s, GlbPrimitive& p) {
  return s.Object([&] {
    const int g = s.Key<"POSITION">() ? 0 : s.Key<"NORMAL">() ? 1 : s.Key<"TEXCOORD_0">() ? 2 : -1;
    if (g < 0 || p.has[g]) return false;  // any other attribute: the object path
    p.has[g] = true;
    return s.Uint(p.attribute[g]);
  });
}

bool ReadPrimitives(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i >= kMax) return false;
    GlbPrimitive& p = d.primitive.Fresh(i);
    d.primitives = i + 1;
    Once once;
    return s.Object([&] {
      if (s.Key<"mode">()) return once(0) && s.Uint(p.mode);
      if (s.Key<"indices">()) return once(1) && s.Uint(p.indices);
      if (s.Key<"material">()) return once(2) && (p.hasMaterial = true) && s.Uint(p.material);
      if (s.Key<"attributes">()) return once(3) && ReadAttributes(s, p);
      if (s.Key<"extensions">()) return false;  // Draco, or what we do not know
      return s.PlainKey() && s.Skip();
    }) && once.Has(1) &&
           once.Has(3) && p.mode <= 6 && p.has[0];
  });
}

bool ReadMeshes(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i > 0) return false;
    d.meshes = 1;
    Once once;
    return s.Object([&] {
      if (s.Key<"name">()) return once(0) && s.Name(d.meshName);
      if (s.Key<"primitives">()) return once(1) && ReadPrimitives(s, d);
      if (s.Key<"extras">()) return false;  // a block name
      return s.PlainKey() && s.Skip();
    }) && once.Has(0) &&
           d.primitives > 0;
  });
}

bool ReadNodes(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i > 0) return false;
    d.nodes = 1;
    RowModel& n = d.node;
    Once once;
    if (!s.Object([&] {
          if (s.Key<"name">()) return once(0) && s.Name(n.nodeName);
          if (s.Key<"mesh">()) return once(1) && (d.hasNodeMesh = true) && s.Uint(d.nodeMesh);
          if (s.Key<"matrix">()) return once(2) && s.Doubles(n.matrix, 16);
          if (s.Key<"rotation">()) return once(3) && s.Doubles(n.rotation, 4);
          if (s.Key<"scale">()) return once(4) && s.Doubles(n.scale, 3);
          if (s.Key<"translation">()) return once(5) && s.Doubles(n.translation, 3);
          if (s.Key<"children">()) return once(6) && s.Array([](uint32_t) { return false; });
          if (s.Key<"extras">()) return false;  // further meshes
          return s.PlainKey() && s.Skip();
        }))
      return false;
    n.trs = (once.Has(2) ? 1u : 0u) | (once.Has(3) ? 2u : 0u) | (once.Has(4) ? 4u : 0u) |
            (once.Has(5) ? 8u : 0u);
    return once.Has(0);
  });
}

bool ReadScenes(Scan& s, GlbDoc& d) {
  return s.Array([&](uint32_t i) {
    if (i >= 64) return false;
    d.scenes = i + 1;
    Once once;
    uint32_t roots = 0;
    bool zero = true;
    if (!s.Object([&] {
          if (!s.Key<"nodes">()) return s.PlainKey() && s.Skip();
          return once(0) && s.Array([&](uint32_t k) {
            roots = k + 1;
            uint64_t r = 0;
            if (!s.Uint(r)) return false;
            zero = zero && r == 0;
            return true;
          });
        }))
      return false;
    if (roots == 1 && zero) d.sceneOfNodeZero |= uint64_t{1} << i;
    return true;
  });
}

bool ReadModelExtras(Scan& s, RowModel& row) {
  return s.Object([&] {
    if (!s.Key<"nkModel">()) return s.PlainKey() && s.Skip();
    Once once;
    return s.Object([&] {
      if (s.Key<"eciCenter">()) return once(0) && (row.hasEci = true) && s.Doubles(row.eci, 3);
      if (s.Key<"lbhCenter">()) return once(1) && (row.hasLbh = true) && s.Doubles(row.lbh, 3);
      if (s.Key<"matMode">()) return once(2) && s.Bool(row.matMode);
      return s.PlainKey() && s.Skip();
    });
  });
}

bool ReadRoot(Scan& s, GlbDoc& d) {
  Once once;
  bool sceneNamed = false;
  if (!s.Object([&] {
        if (s.Key<"extensionsRequired">())
          return once(0) && s.Array([](uint32_t) { return false; });
        if (s.Key<"buffers">()) return once(1) && ReadBuffer(s, d);
        if (s.Key<"bufferViews">()) return once(2) && ReadViews(s, d);
        if (s.Key<"accessors">()) return once(3) && ReadAccessors(s, d);
        if (s.Key<"materials">()) return once(4) && ReadMaterials(s, d);
        if (s.Key<"meshes">()) return once(5) && ReadMeshes(s, d);
        if (s.Key<"nodes">()) return once(6) && ReadNodes(s, d);
        if (s.Key<"scenes">()) return once(7) && ReadScenes(s, d);
        if (s.Key<"scene">()) return once(8) && (sceneNamed = true) && s.Uint(d.scene);
        if (s.Key<"extras">()) return once(9) && ReadModelExtras(s, d.node);
        return s.PlainKey() && s.Skip();
      }))
    return false;
  return d.scene < d.scenes && (d.sceneOfNodeZero >> d.scene & 1) != 0;
}

// The scanned document against the plain shape, appended to rows as the packed reader does.
bool AppendRow(DirectRows& rows, GlbDoc& d, uint64_t binAt, uint64_t binLength) {
  if (d.buffers != 1 || d.bufferLength > binLength || d.meshes != 1 || d.nodes != 1 ||
      !d.hasNodeMesh || d.nodeMesh != 0 || d.accessors == 0 || d.views != d.accessors)
    return false;
  RowModel row = d.node;
  row.meshName = d.meshName;
  row.firstAccessor = static_cast<uint32_t>(rows.accessors.size());
  row.accessorCount = d.accessors;
  row.firstPrimitive = static_cast<uint32_t>(rows.primitives.size());
  row.primitiveCount = d.primitives;
  uint64_t viewUsed = 0, slotUsed = 0;
  auto once = [](uint64_t& mask, uint64_t i) {
    const uint64_t bit = uint64_t{1} << i;
    if (mask & bit) return false;
    mask |= bit;
    return true;
  };
  ReserveRowLists(rows, d.accessors, d.primitives, 3 * size_t{d.primitives});
  const size_t first = rows.accessors.size();
  for (uint32_t i = 0; i < d.accessors; ++i) {
    RowAccessor a = d.accessor[i].row;
    const uint64_t view = d.accessor[i].view;
    if (view >= d.views || !once(viewUsed, view)) return false;
    const GlbView& v = d.view[view];
    const int ct = a.componentType;
    const int compSize = (ct == 5120 || ct == 5121) ? 1 : (ct == 5122 || ct == 5123) ? 2 : 4;
    const uint64_t elem = static_cast<uint64_t>(compSize * a.comps);
    if (elem % 4 != 0 && a.type != 0) return false;  // padded columns: not ours
    if ((v.stride != 0 && v.stride != elem) || v.length != elem * a.count ||
        v.offset > d.bufferLength || v.length > d.bufferLength - v.offset)
      return false;
    a.view = static_cast<uint32_t>(view);
    a.viewName = v.name;
    a.offset = static_cast<uint32_t>(binAt + v.offset);
    a.length = static_cast<uint32_t>(v.length);
    rows.accessors.push_back(a);
  }
  if (!NamesApart(rows.accessors.data() + first, d.accessors) ||
      !ViewsApart(rows.accessors.data() + first, d.accessors))
    return false;
  for (uint32_t p = 0; p < d.primitives; ++p) {
    const GlbPrimitive& g = d.primitive[p];
    RowPrimitive prim;
    prim.mode = static_cast<int>(g.mode);
    if (g.indices >= d.accessors || !once(slotUsed, g.indices)) return false;
    const RowAccessor& ia = rows.accessors[first + g.indices];
    if (ia.componentType != 5123 || ia.type != 0 || ia.normalized) return false;
    prim.indices = static_cast<uint32_t>(first + g.indices);
    if (g.hasMaterial) {
      if (g.material >= d.materials) return false;
      prim.hasMaterial = true;
      prim.material = d.material[g.material];
    }
    prim.firstAttribute = static_cast<uint32_t>(rows.attributes.size());
    static const std::string_view kKeys[3] = {"POSITION", "NORMAL", "TEXCOORD_0"};
    for (int k = 0; k < 3; ++k) {
      if (!g.has[k]) continue;
      if (g.attribute[k] >= d.accessors || !once(slotUsed, g.attribute[k])) return false;
      RowAttribute attr;
      attr.group = k;
      attr.accessor = static_cast<uint32_t>(first + g.attribute[k]);
      attr.key = kKeys[k];
      if (k == 0) {
        const RowAccessor& pa = rows.accessors[attr.accessor];
        if (pa.componentType != 5126 || pa.type != 2) return false;
      }
      rows.attributes.push_back(attr);
    }
    prim.attributeCount = static_cast<uint32_t>(rows.attributes.size()) - prim.firstAttribute;
    rows.primitives.push_back(prim);
  }
  if (slotUsed != (d.accessors == 64 ? ~uint64_t{0} : (uint64_t{1} << d.accessors) - 1))
    return false;
  rows.rows.push_back(row);
  return true;
}

// Flattened: the scanner's small steps inlined into one body keep its position in a register.
[[gnu::flatten]] bool Read(DirectRows& rows, size_t at, size_t size) {
  uint8_t* b = rows.arena.data() + at;
  if (size < 28 || Le32(b + 4) != 2 || Le32(b + 8) != size || Le32(b + 16) != kChunkJson)
    return false;
  const uint64_t jsonLength = Le32(b + 12);
  if (jsonLength > size - 20 || jsonLength % 4 != 0) return false;
  const uint64_t bin = 20 + jsonLength;
  if (size - bin < 8 || Le32(b + bin + 4) != kChunkBin) return false;
  const uint64_t binLength = Le32(b + bin);
  if (binLength > size - bin - 8) return false;
  const auto* json = reinterpret_cast<const char*>(b + 20);
  // The scanner's NUL in the first byte of the binary chunk's header, read above and put back
  // below.
  const uint8_t kept = b[bin];
  b[bin] = 0;
  Scan s(json, json + jsonLength);
  s.Bom();
  GlbDoc d;
  const bool read = ReadRoot(s, d) && s.AtEnd();
  b[bin] = kept;
  return read && AppendRow(rows, d, at + bin + 8, binLength);
}

}  // namespace

void ReserveRowLists(DirectRows& rows, size_t accessors, size_t primitives, size_t attributes) {
  const size_t rowsLeft = std::max<size_t>(rows.rows.capacity() - rows.rows.size(), 1);
  auto room = [rowsLeft](auto& list, size_t perRow) {
    if (list.capacity() - list.size() >= perRow) return;
    // At least doubling: a caller that reserved no rows still grows the lists geometrically.
    list.reserve(std::max(list.size() + perRow * rowsLeft, 2 * list.capacity()));
  };
  room(rows.accessors, accessors);
  room(rows.primitives, primitives);
  room(rows.attributes, attributes);
}

namespace {
// Names of a row mostly differ in one byte amid a shared text (numbered ones): a hash of every
// byte, compared first, spares most full comparisons.
uint64_t TextHash(std::string_view s) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t h = (n + 1) * kMix;
  if (n < 8) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    h = (h ^ w) * kMix;
  } else {
    for (size_t i = 0; i + 8 <= n; i += 8) h = (h ^ LoadText<uint64_t>(p + i)) * kMix;
    h = (h ^ LoadText<uint64_t>(p + n - 8)) * kMix;  // the bytes past the last whole word
  }
  return h ^ (h >> 29);
}
}  // namespace

bool NamesApart(const RowAccessor* accessors, size_t count) {
  constexpr size_t kKept = 64;  // rows hold few accessors; more are compared pair by pair
  if (count > kKept) {
    for (size_t i = 0; i < count; ++i)
      for (size_t j = 0; j < i; ++j)
        if (accessors[i].name == accessors[j].name ||
            accessors[i].viewName == accessors[j].viewName)
          return false;
    return true;
  }
  uint64_t names[kKept], views[kKept];
  for (size_t i = 0; i < count; ++i) {
    names[i] = TextHash(accessors[i].name);
    views[i] = TextHash(accessors[i].viewName);
    for (size_t j = 0; j < i; ++j)
      if ((names[i] == names[j] && accessors[i].name == accessors[j].name) ||
          (views[i] == views[j] && accessors[i].viewName == accessors[j].viewName))
        return false;
  }
  return true;
}

bool ViewsApart(const RowAccessor* accessors, size_t count) {
  // Rows mostly lay their views out in order: one pass proves those apart.
  bool ordered = true;
  for (size_t i = 1; i < count && ordered; ++i)
    ordered = uint64_t{accessors[i - 1].offset} + accessors[i - 1].length <= accessors[i].offset;
  if (ordered) return true;
  for (size_t i = 0; i < count; ++i)
    for (size_t j = 0; j < i; ++j) {
      const RowAccessor& a = accessors[i];
      const RowAccessor& b = accessors[j];
      if (a.offset < b.offset + b.length && b.offset < a.offset + a.length) return false;
    }
  return true;
}

bool ReadGlbRow(DirectRows& rows, size_t at, size_t size) {
  const size_t accessors = rows.accessors.size(), primitives = rows.primitives.size(),
               attributes = rows.attributes.size();
  if (Read(rows, at, size)) return true;
  rows.accessors.resize(accessors);
  rows.primitives.resize(primitives);
  rows.attributes.resize(attributes);
  return false;
}

}  // namespace nktiles::direct
