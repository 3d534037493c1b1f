// The registry's signing key as the provider of HmacSha256. The key is read at each use, so a
// key changed in the registry file signs from its next reload on.
#include "signing_key.h"

#include <mutex>

#include "nkcore/datasources.h"
#include "nkframe/Sha256.h"

namespace nkframe {
namespace {
int RegistryKey(uint8_t* out, int capacity) {
  return CNkDataSources::GetInstance()->GetSigningKey(out, capacity);
}
}  // namespace

int RegistrySigningKeyLength() {
  static std::once_flag installed;
  std::call_once(installed, [] { SetSigningKeyProvider(&RegistryKey); });
  return SigningKeyLength();
}
}  // namespace nkframe
