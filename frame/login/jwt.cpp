// Making and checking the signature of JWTs. The signing input is the text "header.payload" in
// base64url form; the signature is compared without an early exit, so its timing tells nothing
// about how many leading characters of a forged signature were right.
#include "nkframe/Jwt.h"

#include <cstdlib>
#include <memory>

#include "nkframe/Codecs.h"
#include "nkframe/Sha256.h"

namespace nkframe {
namespace {
// The header goes into every token made here but is not parsed on the way back: JwtSignedPayload
// covers it only as signed text, so HMAC-SHA256 is used whatever "alg" a token names.
constexpr std::string_view kHeader = R"({"typ":"JWT","alg":"HS256"})";

struct FreeWith {
  void operator()(void* p) const { std::free(p); }
};

// macLength goes in as the room in mac and comes back as the bytes written, so anything but 32
// counts as failure. A key length of 0, or above what the provider holds, ends as nullopt too. The
// 32 bytes become 43 characters: 42 for the first 252 bits and one for the last 4.
std::optional<std::string> Signature(std::string_view signingInput, int keyLength) {
  uint8_t mac[32];
  int macLength = sizeof mac;
  if (!HmacSha256(keyLength, reinterpret_cast<const uint8_t*>(signingInput.data()),
                  static_cast<uint32_t>(signingInput.size()), mac, &macLength) ||
      macLength != 32)
    return std::nullopt;
  return Base64Url(mac, sizeof mac);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;  // every signature has 43 characters: no secret here
  unsigned diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}
}  // namespace

// Turns the encoder's text into the URL alphabet and stops at the first '=', which drops the
// padding. The bytes FB FF encode as "+/8=" and come out as "-_8". The encoder's block comes from
// calloc, hence the free-based deleter.
std::string Base64Url(const uint8_t* data, size_t length) {
  std::unique_ptr<NkWChar, FreeWith> wide(Base64Encode(data, static_cast<uint32_t>(length)));
  if (!wide) throw std::bad_alloc();
  std::string out;
  for (const NkWChar* w = wide.get(); *w != 0 && *w != u'='; ++w) {
    char c = static_cast<char>(*w);
    out += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return out;
}

std::string MakeJwt(std::string_view userAnsi, int32_t iat, int keyLength) {
  std::string payload = R"({"user":")";
  payload += userAnsi;
  payload += R"(","iat":)";
  payload += std::to_string(iat);
  payload += '}';
  std::string jwt = Base64Url(reinterpret_cast<const uint8_t*>(kHeader.data()), kHeader.size());
  jwt += '.';
  jwt += Base64Url(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  // At this point jwt is exactly "header.payload", the text to sign; the second dot must not be
  // added earlier.
  std::optional<std::string> signature = Signature(jwt, keyLength);
  if (!signature) return "";
  jwt += '.';
  jwt += *signature;
  return jwt;
}

// nullopt means fewer than two dots or a signature that does not match, while an empty string
// means a matching signature over a payload that did not decode. A third dot stays in the
// signature part and fails the comparison.
std::optional<std::string> JwtSignedPayload(std::string_view jwt, int keyLength) {
  const size_t first = jwt.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = jwt.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::optional<std::string> expected = Signature(jwt.substr(0, second), keyLength);
  if (!expected || !SameText(*expected, jwt.substr(second + 1))) return std::nullopt;

  // Reached only once the signature matches. The decoder knows just '+' and '/', so the URL forms
  // are mapped back; it needs no padding.
  std::u16string part;
  for (char c : jwt.substr(first + 1, second - first - 1))
    part += c == '_'   ? u'/'
            : c == '-' ? u'+'
                       : static_cast<char16_t>(static_cast<unsigned char>(c));
  uint8_t* bytes = nullptr;
  const uint32_t n = Base64Decode(part.c_str(), &bytes);
  std::unique_ptr<uint8_t, FreeWith> owner(bytes);
  if (!bytes) return std::string();  // not base64: an empty payload
  return std::string(reinterpret_cast<const char*>(bytes), n);
}
}  // namespace nkframe
