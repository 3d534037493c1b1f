// GBK (code page 936) <-> UTF-16. The double-byte tables are built once from glibc iconv's
// "GBK" converter; 0x80 is U+20AC as in the Windows code page. A lead byte 0x81-0xFE takes a
// trail byte 0x40-0xFE (not 0x7F); an unmapped pair gives one U+FFFD, a lead byte without a
// possible trail gives U+FFFD and the next byte is read on its own, so ASCII never vanishes.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "codepage.h"
#include "nkos/NkOs.h"

namespace nkcp {
namespace {

constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40, kTrailLast = 0xFE;
constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;
constexpr unsigned kEuroByte = 0x80;
constexpr char16_t kEuro = 0x20AC;

struct GbkTables {
  char16_t toUnicode[(kLeadLast - kLeadFirst + 1) * kTrails] = {};  // 0: unmapped
  uint16_t fromUnicode[0x10000] = {};                               // 0: unmapped
};

std::unique_ptr<GbkTables> BuildTables() {
  auto t = std::make_unique<GbkTables>();
  iconv_t cd = iconv_open("UTF-16LE", "GBK");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
      for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
        if (trail == 0x7F) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
            sizeof out - outLeft != 2)
          continue;
        auto u = static_cast<char16_t>(out[0] | (out[1] << 8));
        if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF)) continue;
        t->toUnicode[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)] = u;
        if (t->fromUnicode[u] == 0) t->fromUnicode[u] = static_cast<uint16_t>(lead << 8 | trail);
      }
    }
    iconv_close(cd);
  } else {
    // Without glibc's gconv modules every non-ASCII character reads as U+FFFD.
    nkos::DebugOutput("GBK: iconv has no GBK converter; non-ASCII text cannot be converted");
  }
  t->fromUnicode[kEuro] = kEuroByte;
  return t;
}

// Never destroyed: threads still converting text while the process exits must find them.
const GbkTables& Tables() {
  static const GbkTables* const tables = BuildTables().release();
  return *tables;
}

bool IsTrail(unsigned b) {
  return b >= kTrailFirst && b <= kTrailLast && b != 0x7F;
}

// kWrite: writes at most `room` units and answers kNoRoom when they do not suffice.
template <bool kWrite>
size_t Decode(std::string_view s, char16_t* out, size_t room) {
  const GbkTables& t = Tables();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t units = 0;
  for (size_t i = 0; i < n;) {
    unsigned b = p[i];
    char16_t u;
    if (b < 0x80) {
      u = static_cast<char16_t>(b);
      ++i;
    } else if (b == kEuroByte) {
      u = kEuro;
      ++i;
    } else if (b >= kLeadFirst && b <= kLeadLast && i + 1 < n && IsTrail(p[i + 1])) {
      u = t.toUnicode[(b - kLeadFirst) * kTrails + (p[i + 1] - kTrailFirst)];
      if (u == 0) u = 0xFFFD;
      i += 2;
    } else {
      u = 0xFFFD;
      ++i;
    }
    if constexpr (kWrite) {
      if (units == room) return kNoRoom;
      out[units] = u;
    }
    ++units;
  }
  return units;
}

template <bool kWrite>
size_t Encode(std::u16string_view s, char* out, size_t room) {
  const GbkTables& t = Tables();
  const size_t n = s.size();
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    uint16_t g;
    if (c < 0x80) {
      g = c;
    } else {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        ++i;  // a pair outside the BMP has no GBK code: one "?"
      g = (c >= 0xD800 && c <= 0xDFFF) ? 0 : t.fromUnicode[c];
      if (g == 0) g = '?';
    }
    size_t len = g < 0x100 ? 1 : 2;
    if constexpr (kWrite) {
      if (room - bytes < len) return kNoRoom;
      if (len == 2) {
        out[bytes] = static_cast<char>(g >> 8);
        out[bytes + 1] = static_cast<char>(g & 0xFF);
      } else {
        out[bytes] = static_cast<char>(g);
      }
    }
    bytes += len;
  }
  return bytes;
}

}  // namespace

size_t GbkToUtf16Count(std::string_view s) {
  return Decode<false>(s, nullptr, 0);
}
size_t GbkToUtf16(std::string_view s, char16_t* out, size_t room) {
  return Decode<true>(s, out, room);
}
size_t Utf16ToGbkCount(std::u16string_view s) {
  return Encode<false>(s, nullptr, 0);
}
size_t Utf16ToGbk(std::u16string_view s, char* out, size_t room) {
  return Encode<true>(s, out, room);
}

}  // namespace nkcp
