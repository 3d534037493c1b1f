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

#include "codepage.h"
#include "nkfcu/NkExports.h"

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
  return kUtf8Page;
}

bool AnsiIsGbk() {
  return GetAnsiCodePage() == kGbkPage;
}

size_t CStrLen(const NkWChar* s) {
  return std::char_traits<char16_t>::length(s);
}

// The measuring-call contract shared by the four converters. `maxPerUnit` bounds the target
// units per source unit, so a large enough buffer is filled in one pass.
template <class Src, class Dst, class CountFn, class ConvFn>
int Convert(Src src, Dst* dst, int dstUnits, size_t maxPerUnit, CountFn count, ConvFn conv) {
  if (dst && dstUnits > 0 && src.size() < static_cast<size_t>(INT_MAX) / maxPerUnit &&
      src.size() * maxPerUnit < static_cast<size_t>(dstUnits)) {
    Dst* end = conv(src, dst);
    *end = 0;
    return static_cast<int>(end - dst + 1);
  }
  size_t need = count(src) + 1;
  if (need > static_cast<size_t>(INT_MAX)) {
    if (dst && dstUnits > 0) dst[0] = 0;
    return 0;
  }
  if (!dst) return static_cast<int>(need);
  if (static_cast<size_t>(dstUnits < 0 ? 0 : dstUnits) < need) {
    if (dstUnits > 0) dst[0] = 0;
    return 0;
  }
  *conv(src, dst) = 0;
  return static_cast<int>(need);
}

int FromUtf8Into(std::string_view s, NkWChar* dst, int dstUnits) {
  return Convert(s, dst, dstUnits, 1, nkcp::Utf8ToUtf16Count, nkcp::Utf8ToUtf16);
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
  return Convert(std::string_view(src), dst, dstUnits, 1, nkcp::GbkToUtf16Count, nkcp::GbkToUtf16);
}

int Unicode2UTF8(const NkWChar* src, char* dst, int dstBytes) {
  if (!src) return 0;
  return Convert(std::u16string_view(src, CStrLen(src)), dst, dstBytes, 3, nkcp::Utf16ToUtf8Count,
                 nkcp::Utf16ToUtf8);
}

int Unicode2Ansi(const NkWChar* src, char* dst, int dstBytes) {
  if (!src) return 0;
  if (!AnsiIsGbk()) return Unicode2UTF8(src, dst, dstBytes);
  return Convert(std::u16string_view(src, CStrLen(src)), dst, dstBytes, 2, nkcp::Utf16ToGbkCount,
                 nkcp::Utf16ToGbk);
}

std::string ToUtf8(std::u16string_view s) {
  std::string out(nkcp::Utf16ToUtf8Count(s), '\0');
  nkcp::Utf16ToUtf8(s, out.data());
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out(nkcp::Utf8ToUtf16Count(s), u'\0');
  nkcp::Utf8ToUtf16(s, out.data());
  return out;
}

std::string ToAnsi(std::u16string_view s) {
  if (!AnsiIsGbk()) return ToUtf8(s);
  std::string out(nkcp::Utf16ToGbkCount(s), '\0');
  nkcp::Utf16ToGbk(s, out.data());
  return out;
}

std::u16string FromAnsi(std::string_view s) {
  if (!AnsiIsGbk()) return FromUtf8(s);
  std::u16string out(nkcp::GbkToUtf16Count(s), u'\0');
  nkcp::GbkToUtf16(s, out.data());
  return out;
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
