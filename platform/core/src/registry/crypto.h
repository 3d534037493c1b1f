// The token store's cryptography on OpenSSL's libcrypto: PBKDF2-HMAC-SHA256 hashes, SHA-256 hints,
// HMAC-SHA256 cache keys, base64, constant-time comparison and random keys.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nkcore::crypto {

using Digest = std::array<uint8_t, 32>;

std::vector<uint8_t> Pbkdf2(std::string_view secret, const std::vector<uint8_t>& salt,
                            int iterations, size_t keyBytes = 32);
Digest Sha256(std::string_view a, std::string_view b);
Digest Hmac(const uint8_t* key, size_t keyBytes, std::string_view data);
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n);  // constant time

std::string Base64(const uint8_t* data, size_t n);  // standard alphabet, padded
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out);
std::string Base64Url(const uint8_t* data, size_t n);  // URL alphabet, no padding

// n random characters of [A-Za-z0-9], from the kernel's generator; empty on failure.
std::string RandomKey(size_t n);
std::vector<uint8_t> RandomBytes(size_t n);  // empty on failure

}  // namespace nkcore::crypto
