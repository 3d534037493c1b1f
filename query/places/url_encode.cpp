// The form encoding of a request body's values.
#include "places/PlaceSources.h"

namespace nkquery {

// Encodes bytes for a form body: ASCII letters, digits and "-_.~" pass through, a space becomes
// "+", and other bytes become "%" with two uppercase hex digits.
std::string UrlEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    // A plain char may be negative above 0x7F, and the shift below would then index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace nkquery
