// The token store's cryptography (see crypto.h).
#include "registry/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "nkos/NkOs.h"

namespace nkcore::crypto {

// Wraps OpenSSL's key derivation, hashing and comparison, and builds base64 text and random keys
// on top of them. Failures of key derivation and of the random generator come back as empty
// results, so callers must test for empty before using one. The URL form of base64 is made from
// the standard form, and random keys are drawn from the operating system's bytes.
std::vector<uint8_t> Pbkdf2(std::string_view secret, const std::vector<uint8_t>& salt,
                            int iterations, size_t keyBytes) {
  std::vector<uint8_t> key(keyBytes);
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(keyBytes), key.data()) != 1)
    key.clear();
  return key;
}

// The two parts are hashed as one stream with nothing between them, so "ab" and "c" give the
// digest of "abc".
Digest Sha256(std::string_view a, std::string_view b) {
  Digest d{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx != nullptr) {
    unsigned int len = 0;
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, a.data(), a.size());
    EVP_DigestUpdate(ctx, b.data(), b.size());
    EVP_DigestFinal_ex(ctx, d.data(), &len);
    EVP_MD_CTX_free(ctx);
  }
  return d;
}

Digest Hmac(const uint8_t* key, size_t keyBytes, std::string_view data) {
  Digest d{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key, static_cast<int>(keyBytes), reinterpret_cast<const uint8_t*>(data.data()),
       data.size(), d.data(), &len);
  return d;
}

// The time taken does not depend on where the bytes differ. Both buffers must hold n bytes, so
// lengths have to be compared beforehand.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  return CRYPTO_memcmp(a, b, n) == 0;
}

std::string Base64(const uint8_t* data, size_t n) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 4 input bytes need 4 * 2 + 1
  // = 9, and the resize below cuts the text to 8.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int len =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<size_t>(len));
  return out;
}

bool Base64Decode(std::string_view text, std::vector<uint8_t>& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  // EVP_DecodeBlock skips white space at the ends, so anything outside the alphabet is refused
  // here first.
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/' || c == '='))
      return false;
  out.assign(text.size() / 4 * 3, 0);
  int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
  if (len < 0) return false;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  // Example: "QQ==" decodes to 3 bytes with 2 of padding, which leaves 1.
  out.resize(static_cast<size_t>(len) - pad);
  return true;
}

// One byte gives "QQ==" in the standard form and "QQ" here. Base64Decode does not take this form:
// it refuses '-' and '_' and lengths that are not a multiple of 4.
std::string Base64Url(const uint8_t* data, size_t n) {
  std::string s = Base64(data, n);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (auto& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return s;
}

std::string RandomKey(size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  // Rejected bytes may leave a batch of 64 short, so batches are drawn until n characters exist. A
  // failed draw discards what was gathered, so no shortened key is returned.
  while (out.size() < n) {
    uint8_t buf[64];
    if (!nkos::RandomBytes(buf, sizeof buf)) return {};
    for (uint8_t b : buf) {
      // 248 = 4 * 62: drop the top values so every character is equally likely.
      if (b >= 248) continue;
      // The index stays within 0 to 61: 247 % 62 is 61, the '9', and the array's closing NUL is
      // never picked.
      out.push_back(kAlphabet[b % 62]);
      if (out.size() == n) break;
    }
  }
  return out;
}

std::vector<uint8_t> RandomBytes(size_t n) {
  std::vector<uint8_t> out(n);
  if (!nkos::RandomBytes(out.data(), n)) out.clear();
  return out;
}

}  // namespace nkcore::crypto
