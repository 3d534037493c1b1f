// How exports hand texts back: JSON answers with their length, error JSON of an error handle,
// caller buffers of variable size (the size-query rule) and fixed caller buffers (truncation).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nkfcu/NkTypes.h"

// Sets *outLen (when not NULL) to the text's length plus 1, or 0 for NULL; returns text.
char* AnswerWithLength(char* text, uint32_t* outLen);

// The error JSON of an error handle; *outLen = its length + 1, or 0 and NULL when no text comes
// back. The handle stays open.
char* GetErrorJsonOfHandle(NkErrorHandle errorHandle, uint32_t* outLen);

namespace nkframe {
// The size-query rule for a caller buffer of variable size: when buffer is NULL or *size is below
// the text's length + 1, *size receives that need and nothing is copied (false); otherwise the
// text and its NUL are copied and *size is left as passed (true). size NULL: false.
bool CopyToSizedBuffer(std::string_view text, char* buffer, int* size);
bool CopyToSizedBuffer(std::u16string_view text, NkWChar* buffer, int* size);

// Fills a fixed caller buffer of `size` units by truncation, always ending with a NUL inside it.
// The ANSI form cuts at a whole character of the selected code page, the UTF-16 form never splits
// a surrogate pair. Answers the units copied before the NUL. NULL text: an empty text.
size_t CopyTruncatedAnsi(char* buffer, size_t size, const char* text);
size_t CopyTruncatedWide(NkWChar* buffer, size_t size, const NkWChar* text);
}  // namespace nkframe
