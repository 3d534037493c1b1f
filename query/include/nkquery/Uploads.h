// Temporary uploads: files posted by the host before they become an attachment of an object.
#pragma once
#include <cstdint>

namespace nkquery {
// Saves the bytes as a new file in the install folder's "upTemp" and answers
// {"Error":{"ErrorCode":0},"FileId":"<number>_<TICKS>"} (UTF-8 JSON for nkFreeMem). The names
// are ANSI and may be NULL. *outLen receives the length plus 1.
char* UploadTempFile(const uint8_t* bytes, uint32_t length, const char* srcName,
                     const char* mimeType, uint32_t* outLen);
}  // namespace nkquery
