// HMAC-SHA256 as RFC 2104 defines it with a 64-byte block, and the login's form that signs with
// the installation's key taken from the installed provider.
#include <atomic>
#include <cstring>
#include <vector>

#include "nkframe/Sha256.h"

namespace {
std::atomic<SigningKeyProvider> g_keyProvider{nullptr};

// Key bytes must not linger in freed memory; volatile keeps the compiler from dropping the wipe.
void Wipe(void* p, size_t n) {
  auto* v = static_cast<volatile uint8_t*>(p);
  while (n-- > 0) *v++ = 0;
}
}  // namespace

void HmacSha256WithKey(const uint8_t* key, size_t keyLength, const uint8_t* message,
                       size_t messageLength, uint8_t mac[32]) {
  uint8_t block[64] = {};
  if (keyLength > 64) {
    Sha256Context k;
    Sha256Update(&k, key, keyLength);
    Sha256Final(&k, block);
    Wipe(&k, sizeof k);
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  uint8_t pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  Sha256Context inner;
  Sha256Update(&inner, pad, 64);
  if (messageLength > 0) Sha256Update(&inner, message, messageLength);
  uint8_t innerHash[32];
  Sha256Final(&inner, innerHash);
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
  Sha256Context outer;
  Sha256Update(&outer, pad, 64);
  Sha256Update(&outer, innerHash, 32);
  Sha256Final(&outer, mac);
  Wipe(block, sizeof block);
  Wipe(pad, sizeof pad);
  Wipe(&inner, sizeof inner);
  Wipe(&outer, sizeof outer);
}

void SetSigningKeyProvider(SigningKeyProvider provider) {
  g_keyProvider.store(provider, std::memory_order_release);
}

int SigningKeyLength() {
  SigningKeyProvider provider = g_keyProvider.load(std::memory_order_acquire);
  int have = provider ? provider(nullptr, 0) : 0;
  return have > 0 ? have : 0;
}

bool HmacSha256(int keyLength, const uint8_t* message, uint32_t messageLength, uint8_t* mac,
                int* macLength) {
  if (macLength == nullptr) return false;
  int capacity = *macLength;
  *macLength = 0;
  SigningKeyProvider provider = g_keyProvider.load(std::memory_order_acquire);
  if (provider == nullptr || mac == nullptr || (message == nullptr && messageLength > 0))
    return false;
  int have = provider(nullptr, 0);
  // A caller asking for more key than there is would sign with bytes that are not the key.
  if (have <= 0 || keyLength <= 0 || keyLength > have) return false;
  std::vector<uint8_t> key(static_cast<size_t>(have));
  bool got = provider(key.data(), have) == have;
  uint8_t full[32];
  if (got)
    HmacSha256WithKey(key.data(), static_cast<size_t>(keyLength), message, messageLength, full);
  Wipe(key.data(), key.size());
  if (!got) return false;
  int n = capacity < 32 ? (capacity < 0 ? 0 : capacity) : 32;
  std::memcpy(mac, full, static_cast<size_t>(n));
  Wipe(full, sizeof full);
  *macLength = n;
  return true;
}
