// NkStringUtils: the ANSI code-page choice, the four measuring converters and their
// std::string forms, character lengths and cuts in the ANSI page, splitting, wildcard
// matching and the _wtof/_wtol number readers.
#include "nkfcu/NkStringUtils.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "codepage.h"
#include "nkfcu/NkExports.h"
#include "nkos/NkOs.h"

namespace NkStringUtils {
namespace {

constexpr int kUtf8Page = 65001;
constexpr int kGbkPage = 936;

std::atomic<int> g_codePage{0};  // 0 until NORKA_CODEPAGE was read

int PageFromEnvironment() {
  const char* v = std::getenv("NORKA_CODEPAGE");
  if (!v) return kUtf8Page;
  std::string_view s(v);
  if (s == "936" || s == "GBK" || s == "CP936") return kGbkPage;
  if (s != "65001" && s != "UTF-8" && s != "UTF8")
    nkos::DebugOutput("NORKA_CODEPAGE=" + std::string(s) + " is no known code page; using UTF-8");
  return kUtf8Page;
}

bool AnsiIsGbk() {
  return GetAnsiCodePage() == kGbkPage;
}

size_t CStrLen(const NkWChar* s) {
  return std::char_traits<char16_t>::length(s);
}

// The measuring-call contract shared by the four converters: a NULL target measures; else one
// bounded pass converts, and a target too small gives 0 and an empty text.
template <class Src, class Dst, class CountFn, class ConvFn>
int Convert(Src src, Dst* dst, int dstUnits, CountFn count, ConvFn conv) {
  if (!dst) {
    size_t need = count(src) + 1;
    return need > static_cast<size_t>(INT_MAX) ? 0 : static_cast<int>(need);
  }
  if (dstUnits <= 0) return 0;
  size_t n = conv(src, dst, static_cast<size_t>(dstUnits) - 1);
  if (n == nkcp::kNoRoom) {
    dst[0] = 0;
    return 0;
  }
  dst[n] = 0;
  return static_cast<int>(n + 1);
}

int FromUtf8Into(std::string_view s, NkWChar* dst, int dstUnits) {
  return Convert(s, dst, dstUnits, nkcp::Utf8ToUtf16Count, nkcp::Utf8ToUtf16);
}

}  // namespace

int GetAnsiCodePage() {
  int cp = g_codePage.load(std::memory_order_acquire);
  if (cp != 0) return cp;
  static std::once_flag once;
  std::call_once(once, [] {
    int expected = 0;
    g_codePage.compare_exchange_strong(expected, PageFromEnvironment(), std::memory_order_acq_rel);
  });
  return g_codePage.load(std::memory_order_acquire);
}

void SetAnsiCodePage(int cp) {
  GetAnsiCodePage();  // the environment must not override this later
  g_codePage.store(cp == kGbkPage ? kGbkPage : kUtf8Page, std::memory_order_release);
}

int UTF82Unicode(const char* src, NkWChar* dst, int dstUnits) {
  if (!src) return 0;
  return FromUtf8Into(std::string_view(src), dst, dstUnits);
}

int UTF82Unicode(const char* src, int srcBytes, NkWChar* dst, int dstUnits) {
  if (!src) return 0;
  // A negative count means "up to the NUL", as for the Win32 converter.
  std::string_view s =
      srcBytes < 0 ? std::string_view(src) : std::string_view(src, static_cast<size_t>(srcBytes));
  return FromUtf8Into(s, dst, dstUnits);
}

int Ansi2Unicode(const char* src, NkWChar* dst, int dstUnits) {
  if (!src) return 0;
  if (!AnsiIsGbk()) return FromUtf8Into(std::string_view(src), dst, dstUnits);
  return Convert(std::string_view(src), dst, dstUnits, nkcp::GbkToUtf16Count, nkcp::GbkToUtf16);
}

int Unicode2UTF8(const NkWChar* src, char* dst, int dstBytes) {
  if (!src) return 0;
  return Convert(std::u16string_view(src, CStrLen(src)), dst, dstBytes, nkcp::Utf16ToUtf8Count,
                 nkcp::Utf16ToUtf8);
}

int Unicode2Ansi(const NkWChar* src, char* dst, int dstBytes) {
  if (!src) return 0;
  if (!AnsiIsGbk()) return Unicode2UTF8(src, dst, dstBytes);
  return Convert(std::u16string_view(src, CStrLen(src)), dst, dstBytes, nkcp::Utf16ToGbkCount,
                 nkcp::Utf16ToGbk);
}

namespace {

// Narrowing: measure, then convert into the exact size.
template <class CountFn, class ConvFn>
std::string Narrow(std::u16string_view s, CountFn count, ConvFn conv) {
  std::string out(count(s), '\0');
  conv(s, out.data(), out.size());
  return out;
}

// Widening never gives more units than bytes: one pass into that size, then trimmed.
template <class ConvFn>
std::u16string Widen(std::string_view s, ConvFn conv) {
  std::u16string out(s.size(), u'\0');
  out.resize(conv(s, out.data(), out.size()));
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view s) {
  return Narrow(s, nkcp::Utf16ToUtf8Count, nkcp::Utf16ToUtf8);
}

std::u16string FromUtf8(std::string_view s) {
  return Widen(s, nkcp::Utf8ToUtf16);
}

std::string ToAnsi(std::u16string_view s) {
  if (!AnsiIsGbk()) return ToUtf8(s);
  return Narrow(s, nkcp::Utf16ToGbkCount, nkcp::Utf16ToGbk);
}

std::u16string FromAnsi(std::string_view s) {
  if (!AnsiIsGbk()) return FromUtf8(s);
  return Widen(s, nkcp::GbkToUtf16);
}

int AnsiCharLen(const char* p) {
  if (!p || *p == 0) return 1;
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (AnsiIsGbk()) return (u[0] >= 0x81 && u[0] <= 0xFE && u[1] != 0) ? 2 : 1;
  return static_cast<int>(nkcp::Utf8CharLen(u, strnlen(p, 4)));
}

size_t AnsiCutLength(const char* text, size_t soft, size_t hard) {
  if (!text) return 0;
  size_t taken = 0;
  while (taken < soft && text[taken] != 0) {
    auto len = static_cast<size_t>(AnsiCharLen(text + taken));
    if (taken + len > hard) break;
    taken += len;
  }
  return taken;
}

}  // namespace NkStringUtils

namespace NkStringUtils {
namespace {

// Owns the parts of a split until they are handed out, so a failed allocation leaks nothing.
struct PartList {
  std::vector<NkWChar*> parts;
  ~PartList() {
    for (NkWChar* p : parts) nkFreeMem(p);
  }
};

bool IsAsciiBlank(NkWChar c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D);
}
NkWChar FoldAscii(NkWChar c) {
  return c >= u'A' && c <= u'Z' ? static_cast<NkWChar>(c + 32) : c;
}
bool IsHigh(NkWChar c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(NkWChar c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Units of the code point at t[i] (2 for a surrogate pair).
size_t PointUnits(std::u16string_view t, size_t i) {
  return IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1]) ? 2 : 1;
}

// The digits, point and exponent of a _wtof/_wtol number at s[i...], as ASCII.
struct Scanned {
  bool negative = false;
  std::string mantissa;  // digits and at most one '.'
  bool anyDigit = false;
  long long exponent = 0;
};

Scanned ScanNumber(const NkWChar* s, bool allowFraction) {
  Scanned r;
  size_t i = 0;
  while (IsAsciiBlank(s[i])) ++i;
  if (s[i] == u'+' || s[i] == u'-') r.negative = s[i++] == u'-';
  bool point = false;
  for (;; ++i) {
    if (s[i] >= u'0' && s[i] <= u'9') {
      r.anyDigit = true;
      r.mantissa += static_cast<char>(s[i]);
    } else if (allowFraction && s[i] == u'.' && !point) {
      point = true;
      r.mantissa += '.';
    } else {
      break;
    }
  }
  if (!allowFraction || !r.anyDigit || (s[i] != u'e' && s[i] != u'E')) return r;
  size_t j = i + 1;
  bool negExp = false;
  if (s[j] == u'+' || s[j] == u'-') negExp = s[j++] == u'-';
  if (s[j] < u'0' || s[j] > u'9') return r;  // "1e" and "1e+" stop before the 'e'
  long long e = 0;
  for (; s[j] >= u'0' && s[j] <= u'9'; ++j)
    if (e < 100000000) e = e * 10 + (s[j] - u'0');
  r.exponent = negExp ? -e : e;
  return r;
}

}  // namespace

NkWChar** SplitStr(const NkWChar* text, const NkWChar* separators, int* count) {
  if (count) *count = 0;
  if (!text || !separators || !count) return nullptr;
  std::u16string_view t(text), seps(separators);
  PartList list;
  size_t i = 0;
  while (i < t.size()) {
    size_t end = i;
    while (end < t.size() && seps.find(t[end]) == std::u16string_view::npos) ++end;
    if (end > i) {
      NkWChar* part = NkAnswerDupW(t.substr(i, end - i));
      try {
        list.parts.push_back(part);
      } catch (...) {
        nkFreeMem(part);
        throw;
      }
    }
    i = end + 1;
  }
  // One more slot holds NULL, so the array also ends like argv.
  auto* arr = static_cast<NkWChar**>(NkAnswerAlloc((list.parts.size() + 1) * sizeof(NkWChar*)));
  for (size_t k = 0; k < list.parts.size(); ++k) arr[k] = list.parts[k];
  arr[list.parts.size()] = nullptr;
  *count = static_cast<int>(list.parts.size());
  list.parts.clear();
  return arr;
}

void FreeStrArr(NkWChar** arr, int count) {
  if (!arr) return;
  for (int i = 0; i < count && arr[i]; ++i) nkFreeMem(arr[i]);
  nkFreeMem(arr);
}

bool StrIsMatching(const NkWChar* pattern, const NkWChar* text, bool caseSensitive) {
  if (!pattern || !text) return false;
  std::u16string_view p(pattern), t(text);
  auto same = [caseSensitive](NkWChar a, NkWChar b) {
    return caseSensitive ? a == b : FoldAscii(a) == FoldAscii(b);
  };
  // Greedy match that returns to the last '*' on a mismatch: linear in practice, never
  // exponential.
  size_t pi = 0, ti = 0, starP = std::u16string_view::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == u'*') {
      starP = pi++;
      starT = ti;
    } else if (pi < p.size() && p[pi] == u'?') {
      ++pi;
      ti += PointUnits(t, ti);
    } else if (pi < p.size() && same(p[pi], t[ti])) {
      ++pi;
      ++ti;
    } else if (starP != std::u16string_view::npos) {
      pi = starP + 1;
      starT += PointUnits(t, starT);
      ti = starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

double WToF(const NkWChar* s) {
  if (!s) return 0;
  Scanned r = ScanNumber(s, true);
  if (!r.anyDigit) return 0;
  std::string text = r.mantissa + "e" + std::to_string(r.exponent);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide by the position of the first significant digit, as strtod's HUGE_VAL or 0.
    size_t first = r.mantissa.find_first_of("123456789");
    size_t point = r.mantissa.find('.');
    if (point == std::string::npos) point = r.mantissa.size();
    long long magnitude = r.exponent + (first < point ? static_cast<long long>(point - first)
                                                      : -static_cast<long long>(first - point) + 1);
    v = magnitude > 0 ? HUGE_VAL : 0.0;
  }
  return r.negative ? -v : v;
}

int32_t WToL(const NkWChar* s) {
  if (!s) return 0;
  Scanned r = ScanNumber(s, false);
  int64_t v = 0;
  for (char c : r.mantissa) {
    v = v * 10 + (c - '0');
    if (v > int64_t{INT32_MAX} + 1) break;  // clamped below; more digits change nothing
  }
  if (r.negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace NkStringUtils
