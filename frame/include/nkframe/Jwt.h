// The JWT access tokens of the login: three base64url parts joined by '.', a fixed header, the
// payload {"user":"<name>","iat":<seconds>} in ANSI bytes, and the HMAC-SHA256 of the first two
// parts under the installation's signing key. The key never leaves the hash code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nkframe {
// Standard base64 without the '=' padding, '+' written '-' and '/' written '_'.
std::string Base64Url(const uint8_t* data, size_t length);

// The JWT of a user name (ANSI bytes, inserted as they are) issued at iat, signed with the first
// keyLength bytes of the signing key; empty when there is no key of that length.
std::string MakeJwt(std::string_view userAnsi, int32_t iat, int keyLength);

// The payload bytes of a JWT whose signature is right. nullopt without two dots or when the
// signature differs (compared in constant time); an empty text when the payload part is no
// base64. The header is not examined.
std::optional<std::string> JwtSignedPayload(std::string_view jwt, int keyLength);
}  // namespace nkframe
