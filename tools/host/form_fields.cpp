// Form and query fields (see FormFields.h).
#include "FormFields.h"

#include "UrlDecoding.h"

namespace nkhost {

// Tries the pairs from left to right and takes the first whose name matches as sent, before any
// decoding. False covers both a missing field and a value DecodePercent refuses; a pair without
// '=' is skipped.
bool FormField(std::string_view body, std::string_view name, std::string& out) {
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      std::string value(pair.substr(eq + 1));
      // Runs before the percent decoding, so "a+b%2Bc" becomes "a b+c" and an escaped plus
      // survives.
      for (char& c : value)
        if (c == '+') c = ' ';
      return DecodePercent(value, out);
    }
    start = end + 1;
  }
  return false;
}

bool ParseInt32(std::string_view text, int32_t& out) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Ten digits are enough for an int32_t and keep the sum far from int64_t overflow; "007" is
  // refused, "-0" gives 0.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  // Checked after the sign is applied, so -2147483648 passes and 2147483648 does not.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

bool IsConditionText(std::string_view text) {
  if (text.empty() || text.size() > 4096) return false;
  // Tab is the one control character let through.
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// Checks the UTF-8 form while counting code points, not bytes, against maxChars.
bool IsSearchText(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++chars) {
    if (chars == maxChars) return false;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) return false;
      ++i;
      continue;
    }
    // A stray continuation byte (0x80 to 0xBF) gets length 0 and is refused.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    uint32_t c = lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms and surrogates: C0 80 decodes to 0, below the 0x80 a two-byte form
    // must reach.
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    // C1 controls are as unprintable as C0 ones.
    if (c >= 0x80 && c < 0xA0) return false;
    i += length;
  }
  return true;
}

}  // namespace nkhost
