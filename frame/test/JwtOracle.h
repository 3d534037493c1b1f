// A second HS256 JWT maker on OpenSSL, so the tests compare the library's JWTs with ones made
// independently, and can sign texts the library would never sign (to test the checks that come
// after the signature).
#pragma once
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <string_view>

namespace oracle {
inline std::string Base64Url(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

inline std::string Hs256(std::string_view key, std::string_view input) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &len);
  return Base64Url(std::string_view(reinterpret_cast<const char*>(mac), len));
}

constexpr std::string_view kHeader = R"({"typ":"JWT","alg":"HS256"})";

// header.payload.signature with both texts in base64url form.
inline std::string Jwt(std::string_view key, std::string_view payload,
                       std::string_view header = kHeader) {
  std::string input = Base64Url(header) + "." + Base64Url(payload);
  return input + "." + Hs256(key, input);
}

// A JWT over parts given as they are (already encoded, or deliberately not).
inline std::string JwtOfParts(std::string_view key, std::string_view headerPart,
                              std::string_view payloadPart) {
  std::string input = std::string(headerPart) + "." + std::string(payloadPart);
  return input + "." + Hs256(key, input);
}

inline std::string Payload(std::string_view user, long long iat) {
  return R"({"user":")" + std::string(user) + R"(","iat":)" + std::to_string(iat) + "}";
}
}  // namespace oracle
