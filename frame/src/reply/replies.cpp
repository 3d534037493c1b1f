// Lengths of JSON answers, error JSON of handles, and the two ways of filling caller buffers.
#include "nkframe/Replies.h"

#include <cstring>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"

// The length counts the closing NUL, so "{}" gives 3, and 0 is left to mean no text. The pointer
// returned is the one passed in.
char* AnswerWithLength(char* text, uint32_t* outLen) {
  if (outLen != nullptr) *outLen = text ? static_cast<uint32_t>(std::strlen(text) + 1) : 0;
  return text;
}

char* GetErrorJsonOfHandle(NkErrorHandle errorHandle, uint32_t* outLen) {
  if (outLen != nullptr) *outLen = 0;
  return AnswerWithLength(NkErrorUtils::CreateErrorUTF8JsonByHandle(errorHandle), outLen);
}

namespace nkframe {
namespace {
// Sizes are in characters, not bytes, and include the NUL. "abc" with *size 3 is refused: *size
// becomes 4 and the buffer is not touched. On success *size keeps the caller's capacity.
template <class CharT>
bool CopySized(std::basic_string_view<CharT> text, CharT* buffer, int* size) {
  if (size == nullptr) return false;
  size_t need = text.size() + 1;
  // The negative test must come before the cast, which would turn -1 into a huge capacity.
  if (buffer == nullptr || *size < 0 || static_cast<size_t>(*size) < need) {
    *size = need > INT32_MAX ? INT32_MAX : static_cast<int>(need);
    return false;
  }
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size() * sizeof(CharT));
  buffer[text.size()] = 0;
  return true;
}
}  // namespace

bool CopyToSizedBuffer(std::string_view text, char* buffer, int* size) {
  return CopySized(text, buffer, size);
}
bool CopyToSizedBuffer(std::u16string_view text, NkWChar* buffer, int* size) {
  return CopySized(text, buffer, size);
}

// Both cut limits are size - 1, which leaves room for the NUL. The count returned leaves the NUL
// out.
size_t CopyTruncatedAnsi(char* buffer, size_t size, const char* text) {
  if (buffer == nullptr || size == 0) return 0;
  size_t n = text ? NkStringUtils::AnsiCutLength(text, size - 1, size - 1) : 0;
  if (n > 0) std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return n;
}

// With size 4 and a text of two letters and a surrogate pair, n first stops at 3, between the
// halves, and steps back to 2. A lone high surrogate that ends the text is kept, since nothing was
// cut there.
size_t CopyTruncatedWide(NkWChar* buffer, size_t size, const NkWChar* text) {
  if (buffer == nullptr || size == 0) return 0;
  size_t n = 0;
  if (text != nullptr)
    while (n < size - 1 && text[n] != 0) ++n;
  // A high surrogate whose partner did not fit would leave half a character behind.
  if (n > 0 && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  if (n > 0) std::memcpy(buffer, text, n * sizeof(NkWChar));
  buffer[n] = 0;
  return n;
}
}  // namespace nkframe
