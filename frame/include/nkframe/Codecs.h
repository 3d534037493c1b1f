// The library's own byte codecs: base64 to and from UTF-16 text (RFC 4648 alphabet, '=' padding)
// and a base32 encoder whose alphabet makes file names ("a".."z" then "6".."1", no padding).
// Every answer is a zero-filled malloc block that the caller frees with free (or nkFreeMem).
#pragma once
#include <cstdint>

#include "nkfcu/NkTypes.h"

// Base64 text of `length` bytes, NUL-terminated. NULL when data is NULL with a length, or when
// memory runs out.
NkWChar* Base64Encode(const uint8_t* data, uint32_t length);

// Decodes up to the end of the text or the first '='. *out receives a block of
// (characters × 6 / 8) + 1 bytes; the answer counts the decoded bytes, and the byte after them is
// always 0. A character outside the alphabet fails the call: *out = NULL, answer 0. A NULL text
// reads as empty (0 bytes, a one-byte block). With out NULL nothing is allocated and 0 answered.
uint32_t Base64Decode(const NkWChar* text, uint8_t** out);

// Base32 text of `length` bytes (bits most significant first, five at a time), NUL-terminated.
// NULL when data is NULL with a length, or when memory runs out.
char* Base32Encode(const uint8_t* data, uint32_t length);
