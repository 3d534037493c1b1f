// The signing key of the JWTs is the core registry's setting; the hash code asks it through the
// provider installed here.
#pragma once

namespace nkframe {
// Installs the registry's key as the provider of the hash code (once) and answers the key's
// length in bytes, 0 when there is none.
int RegistrySigningKeyLength();
}  // namespace nkframe
