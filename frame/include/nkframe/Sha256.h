// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104, 64-byte block), the library's own code, used to
// sign and check the JWTs of the login. The signing key is never part of this code: the keyed
// form takes it as an argument, and the login's form asks a provider that the core installs.
#pragma once
#include <cstddef>
#include <cstdint>

struct Sha256Context {
  uint64_t bitCount = 0;  // message length in bits so far
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint32_t used = 0;  // bytes waiting in buffer
  uint8_t buffer[64] = {};
};

// Compresses one 64-byte block (big-endian words) into the state.
void Sha256Transform(Sha256Context* context, const uint8_t* block);
// Adds bytes to the message.
void Sha256Update(Sha256Context* context, const uint8_t* data, size_t length);
// Pads, runs the last blocks and writes the 32-byte digest; a NULL digest only finishes the hash.
void Sha256Final(Sha256Context* context, uint8_t* digest);

// HMAC-SHA256 of message under key (any length; one above 64 bytes is hashed first).
void HmacSha256WithKey(const uint8_t* key, size_t keyLength, const uint8_t* message,
                       size_t messageLength, uint8_t mac[32]);

// The source of the installation's signing key: answers the key's length and copies the key into
// out only when capacity is at least that length (the form of the core registry's GetSigningKey).
// A length of 0 or less means there is no key.
using SigningKeyProvider = int (*)(uint8_t* out, int capacity);
// Installs the provider (NULL removes it); safe to call while other threads sign.
void SetSigningKeyProvider(SigningKeyProvider provider);

// The length of the installation's key (0 when there is none): what the login passes as keyLength.
int SigningKeyLength();

// HMAC of message under the first keyLength bytes of the signing key. On entry *macLength is the
// capacity of mac; on success it becomes min(capacity, 32) and that many leading bytes of the MAC
// are copied. Fails (false, *macLength = 0, nothing copied) when there is no provider or key,
// when keyLength is not between 1 and the key's length, or when a pointer is NULL.
bool HmacSha256(int keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* mac,
                int* macLength);
