// The printf-style formatter of CNkString::Format. Numbers go through std::to_chars, so the
// C locale (a comma decimal point, digit grouping) never changes a text. %s and %ls take
// UTF-16 texts, %hs and %S ANSI texts; %n and unknown conversions are copied as written,
// since a format that writes through a pointer has no place in a text builder.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "nkfcu/NkStringUtils.h"
#include "string_format.h"

namespace nkfmt {
namespace {

// One left-to-right scan in VFormat parses each conversion into a Spec, then hands it to the
// integer, real or text formatter, and those finish in Emit, which does the padding. The argument
// list travels by reference, so each va_arg in a helper advances the same list. The reads must
// therefore keep the order of the format: star width, star precision, then the value, each with
// the type the caller passed. Numbers are built as ASCII digits first and widened to UTF-16
// afterwards.
enum class Len { kNone, kHH, kH, kL, kLL, kZ, kJ, kT, kI64 };

// Flags are stored as found, even when they conflict; the formatters settle it: left beats zero,
// and plus beats space.
struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  size_t width = 0;
  int prec = -1;  // -1: none
  Len len = Len::kNone;
  char16_t conv = 0;
};

// One byte becomes one unit, so this suits ASCII only; the step through unsigned char prevents
// sign extension.
void Widen(std::u16string& out, std::string_view ascii) {
  for (char c : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// prefix (sign, "0x") + zeros + body, padded to the width; zeros only when `zeroPad`.
void Emit(std::u16string& out, const Spec& sp, std::u16string_view prefix, std::u16string_view body,
          bool zeroPad) {
  // For width 6, prefix "-" and body "42", len is 3 and pad is 3: "-42   " with left, "-00042"
  // with zeroPad, "   -42" otherwise. A text wider than the width gets no padding and is never
  // cut.
  size_t len = prefix.size() + body.size();
  size_t pad = sp.width > len ? sp.width - len : 0;
  if (sp.left) {
    out.append(prefix).append(body).append(pad, u' ');
  } else if (zeroPad) {
    out.append(prefix).append(pad, u'0').append(body);
  } else {
    out.append(pad, u' ').append(prefix).append(body);
  }
}

// Variadic calls promote char and short to int, so those are read as int and narrowed afterwards:
// 300 under %hhd prints 44.
intmax_t SignedArg(Len len, va_list& ap) {
  switch (len) {
    case Len::kHH:
      return static_cast<signed char>(va_arg(ap, int));
    case Len::kH:
      return static_cast<short>(va_arg(ap, int));
    case Len::kL:
      return va_arg(ap, long);
    case Len::kLL:
      return va_arg(ap, long long);
    case Len::kZ:
    case Len::kT:
      return va_arg(ap, ptrdiff_t);
    case Len::kJ:
      return va_arg(ap, intmax_t);
    case Len::kI64:
      return va_arg(ap, int64_t);
    case Len::kNone:
      break;
  }
  return va_arg(ap, int);
}

// The unsigned twin of SignedArg, with the same promotion rule: 65537 under %hu prints 1.
uintmax_t UnsignedArg(Len len, va_list& ap) {
  switch (len) {
    case Len::kHH:
      return static_cast<unsigned char>(va_arg(ap, unsigned));
    case Len::kH:
      return static_cast<unsigned short>(va_arg(ap, unsigned));
    case Len::kL:
      return va_arg(ap, unsigned long);
    case Len::kLL:
      return va_arg(ap, unsigned long long);
    case Len::kZ:
    case Len::kT:
      return va_arg(ap, size_t);
    case Len::kJ:
      return va_arg(ap, uintmax_t);
    case Len::kI64:
      return va_arg(ap, uint64_t);
    case Len::kNone:
      break;
  }
  return va_arg(ap, unsigned);
}

void FormatInteger(std::u16string& out, const Spec& sp, va_list& ap) {
  bool negative = false;
  uintmax_t mag;
  int base = 10;
  if (sp.conv == u'd' || sp.conv == u'i') {
    intmax_t v = SignedArg(sp.len, ap);
    negative = v < 0;
    // Negating in unsigned arithmetic gives the most negative value its true magnitude, where -v
    // would overflow.
    mag = negative ? uintmax_t{0} - static_cast<uintmax_t>(v) : static_cast<uintmax_t>(v);
  } else {
    mag = UnsignedArg(sp.len, ap);
    if (sp.conv == u'x' || sp.conv == u'X') base = 16;
    if (sp.conv == u'o') base = 8;
  }
  char buf[72];
  char* end = buf;
  // Zero with an explicit precision of 0 has no digits at all, so "%.0d" of 0 prints nothing.
  if (!(sp.prec == 0 && mag == 0)) end = std::to_chars(buf, buf + sizeof buf, mag, base).ptr;
  std::u16string digits;
  auto count = static_cast<size_t>(end - buf);
  // Precision is a minimum digit count: "%.5d" of 42 gives "00042".
  if (sp.prec > 0 && static_cast<size_t>(sp.prec) > count)
    digits.append(static_cast<size_t>(sp.prec) - count, u'0');
  Widen(digits, std::string_view(buf, count));
  if (sp.conv == u'X')
    for (auto& c : digits)
      if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - 32);
  // The zero is added only when the digits lack one: "%#o" of 8 gives "010", and "%#.0o" of 0
  // gives "0" because digits is empty there.
  if (sp.conv == u'o' && sp.alt && (digits.empty() || digits[0] != u'0')) digits.insert(0, 1, u'0');
  std::u16string_view prefix;
  if (sp.conv == u'd' || sp.conv == u'i') {
    prefix = negative ? u"-" : sp.plus ? u"+" : sp.space ? u" " : u"";
  } else if (sp.alt && mag != 0 && base == 16) {
    prefix = sp.conv == u'X' ? u"0X" : u"0x";
  }
  // An explicit precision switches the zero flag off: "%08.3d" of 5 pads with spaces to "
  // 005".
  Emit(out, sp, prefix, digits, sp.zero && !sp.left && sp.prec < 0);
}

// The exponent that %e would print for v (v finite, >= 0) at precision p.
int DecimalExponent(double v, int p) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, p);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  int x = 0;
  // from_chars rejects a leading plus, so "e+20" is read from past the sign, while a minus is
  // kept.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), x);
  return x;
}

// prec must not be negative, since the cast would make it huge. The %g path meets this because it
// picks fixed only when x < p, so p - 1 - x is at least 0.
std::string FixedOrScientific(double v, std::chars_format f, int prec) {
  // The widest fixed text of a double: 309 integral digits, the point and the fraction.
  std::string buf(static_cast<size_t>(prec) + 400, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, f, prec);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

// The point goes in front of an exponent, not at the end: "5e+00" becomes "5.e+00".
void AddPointIfMissing(std::string& s) {
  size_t e = s.find('e');
  if (s.find('.') == std::string::npos) s.insert(e == std::string::npos ? s.size() : e, 1, '.');
}

void FormatReal(std::u16string& out, const Spec& sp, va_list& ap) {
  double v = va_arg(ap, double);
  bool upper = sp.conv == u'F' || sp.conv == u'E' || sp.conv == u'G';
  // signbit also sees the sign of negative zero, so -0.0 prints as "-0.000000". From here the sign
  // lives in the prefix and the digits come from the magnitude, which lets zeros go between them.
  bool negative = std::signbit(v);
  std::u16string_view prefix = negative ? u"-" : sp.plus ? u"+" : sp.space ? u" " : u"";
  if (!std::isfinite(v)) {
    std::u16string_view body =
        std::isnan(v) ? (upper ? u"NAN" : u"nan") : (upper ? u"INF" : u"inf");
    // Infinities and NaN are padded with spaces even under the zero flag.
    Emit(out, sp, prefix, body, false);
    return;
  }
  double a = std::fabs(v);
  int prec = sp.prec < 0 ? 6 : sp.prec;
  std::string s;
  char16_t kind = static_cast<char16_t>(upper ? sp.conv + 32 : sp.conv);
  if (kind == u'f') {
    s = FixedOrScientific(a, std::chars_format::fixed, prec);
    if (sp.alt) AddPointIfMissing(s);
  } else if (kind == u'e') {
    s = FixedOrScientific(a, std::chars_format::scientific, prec);
    if (sp.alt) AddPointIfMissing(s);
  } else {
    int p = prec == 0 ? 1 : prec;
    // The exponent is taken after rounding: 99.9 at p = 2 rounds to 1.0e+02, so x is 2, fixed is
    // ruled out and the text is "1e+02".
    int x = DecimalExponent(a, p - 1);
    bool fixed = x < p && x >= -4;
    // 0.0001 at p = 6 has x = -4 and gets 9 decimals, later trimmed to "0.0001"; 0.00001 has x =
    // -5 and becomes "1e-05".
    s = fixed ? FixedOrScientific(a, std::chars_format::fixed, p - 1 - x)
              : FixedOrScientific(a, std::chars_format::scientific, p - 1);
    if (sp.alt) {
      AddPointIfMissing(s);
    } else if (s.find('.') != std::string::npos) {
      // Only zeros between the point and the exponent may go: "1.50000e+10" becomes "1.5e+10".
      // Without a point this branch is skipped, so "100" keeps its zeros.
      size_t e = s.find('e');
      size_t stop = e == std::string::npos ? s.size() : e;
      size_t keep = stop;
      while (keep > 0 && s[keep - 1] == '0') --keep;
      if (keep > 0 && s[keep - 1] == '.') --keep;
      s.erase(keep, stop - keep);
    }
  }
  if (upper)
    for (auto& c : s)
      if (c == 'e') c = 'E';
  std::u16string body;
  Widen(body, s);
  // Unlike for integers, a precision leaves the zero flag in force here.
  Emit(out, sp, prefix, body, sp.zero && !sp.left);
}

// Precision is a maximum in UTF-16 units, counted after conversion for ANSI texts; the zero flag
// has no effect.
void FormatText(std::u16string& out, const Spec& sp, std::u16string_view text) {
  if (sp.prec >= 0 && static_cast<size_t>(sp.prec) < text.size())
    text = text.substr(0, static_cast<size_t>(sp.prec));
  Emit(out, sp, u"", text, false);
}

}  // namespace

// Reads from a copy, so the caller's list is not advanced and remains the caller's to end.
std::u16string VFormat(std::u16string_view fmt, va_list args) {
  va_list ap;
  va_copy(ap, args);
  std::u16string out;
  out.reserve(fmt.size() + 16);
  size_t i = 0;
  const size_t n = fmt.size();
  auto digitsAt = [&](size_t& k) {
    size_t v = 0;
    while (k < n && fmt[k] >= u'0' && fmt[k] <= u'9') {
      // Accumulation stops at nine digits, so the result is at most 999999999 and fits the int
      // that holds the precision; further digits are still consumed.
      if (v < 100000000) v = v * 10 + static_cast<size_t>(fmt[k] - u'0');
      ++k;
    }
    return v;
  };
  while (i < n) {
    char16_t c = fmt[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    // Remembered so that an unknown or unfinished conversion can be copied from its percent sign.
    size_t start = i++;
    Spec sp;
    // Zeros are taken as flags before the width is read: "%05d" is zero flag plus width 5.
    for (; i < n; ++i) {
      char16_t f = fmt[i];
      if (f == u'-')
        sp.left = true;
      else if (f == u'+')
        sp.plus = true;
      else if (f == u' ')
        sp.space = true;
      else if (f == u'0')
        sp.zero = true;
      else if (f == u'#')
        sp.alt = true;
      else
        break;
    }
    if (i < n && fmt[i] == u'*') {
      int w = va_arg(ap, int);
      if (w < 0) {
        sp.left = true;
        // A negative star width means left-aligned; INT32_MIN has no positive counterpart and is
        // clamped.
        w = w == INT32_MIN ? INT32_MAX : -w;
      }
      sp.width = static_cast<size_t>(w);
      ++i;
    } else {
      sp.width = digitsAt(i);
    }
    if (i < n && fmt[i] == u'.') {
      ++i;
      if (i < n && fmt[i] == u'*') {
        int p = va_arg(ap, int);
        // A negative star precision counts as none given, whereas a bare point, as in "%.f", means
        // 0.
        sp.prec = p < 0 ? -1 : p;
        ++i;
      } else {
        sp.prec = static_cast<int>(digitsAt(i));
      }
    }
    std::u16string_view rest = fmt.substr(i);
    // Two-letter prefixes are tested first; otherwise "hh" would match as "h" and leave the second
    // h as the conversion.
    if (rest.starts_with(u"hh"))
      sp.len = Len::kHH, i += 2;
    else if (rest.starts_with(u"h"))
      sp.len = Len::kH, i += 1;
    else if (rest.starts_with(u"ll"))
      sp.len = Len::kLL, i += 2;
    else if (rest.starts_with(u"l"))
      sp.len = Len::kL, i += 1;
    else if (rest.starts_with(u"z"))
      sp.len = Len::kZ, i += 1;
    else if (rest.starts_with(u"j"))
      sp.len = Len::kJ, i += 1;
    else if (rest.starts_with(u"t"))
      sp.len = Len::kT, i += 1;
    else if (rest.starts_with(u"I64"))
      sp.len = Len::kI64, i += 3;
    if (i >= n) {
      out.append(fmt.substr(start));
      break;
    }
    sp.conv = fmt[i++];
    switch (sp.conv) {
      case u'%':
        out += u'%';
        break;
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        FormatInteger(out, sp, ap);
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
        FormatReal(out, sp, ap);
        break;
      case u'c': {
        char16_t ch = static_cast<char16_t>(va_arg(ap, int));
        Emit(out, sp, u"", std::u16string_view(&ch, 1), false);
        break;
      }
      case u'p': {
        // As the Windows runtime prints pointers: every hex digit, upper case, no "0x".
        auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        char buf[2 * sizeof(uintptr_t)];
        // k counts hex digits from the lowest, so the buffer fills from its right end.
        for (size_t k = 0; k < sizeof buf; ++k)
          buf[sizeof buf - 1 - k] = "0123456789ABCDEF"[(v >> (4 * k)) & 0xF];
        std::u16string body;
        Widen(body, std::string_view(buf, sizeof buf));
        Emit(out, sp, u"", body, false);
        break;
      }
      case u's':
      case u'S': {
        bool ansi = sp.conv == u'S' || sp.len == Len::kH;
        if (ansi) {
          const char* s = va_arg(ap, const char*);
          // The converted string is a temporary that lives until the call returns, so the view of
          // it stays valid.
          FormatText(out, sp, s ? NkStringUtils::FromAnsi(s) : std::u16string(u"(null)"));
        } else {
          const char16_t* s = va_arg(ap, const char16_t*);
          // The text is measured up to its NUL before the precision applies, so even "%.3s" needs
          // a terminated text.
          FormatText(out, sp, s ? std::u16string_view(s) : std::u16string_view(u"(null)"));
        }
        break;
      }
      default:  // %n and anything unknown: the text as written, no argument taken
        out.append(fmt.substr(start, i - start));
        break;
    }
  }
  va_end(ap);
  return out;
}

}  // namespace nkfmt
