// Large answers built in place.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "answers/AnswerText.h"
#include "nkfcu/NkJson.h"

namespace nkworkspace {

// Keeps one malloc'd block and writes at m_size. Each writer reserves one byte beyond its text,
// leaving space for the NUL that Release adds. A pointer from Room lasts only until the block
// grows, so close it with Wrote before appending again.
AnswerText::AnswerText(size_t estimate) {
  Reserve(estimate + 1);
}

AnswerText::~AnswerText() {
  std::free(m_data);
}

void AnswerText::Reserve(size_t bytes) {
  if (bytes <= m_capacity) return;
  // At least doubles: from 100, a need of 101 gives 200 and a need of 500 gives 500, so small
  // appends rarely reallocate.
  const size_t capacity = std::max(bytes, m_capacity * 2);
  // realloc moves large blocks by remapping pages, not by copying them.
  void* grown = std::realloc(m_data, capacity);
  // A failed realloc leaves the old block valid, and m_data still owns it for the destructor.
  if (grown == nullptr) throw std::bad_alloc();
  m_data = static_cast<char*>(grown);
  m_capacity = capacity;
}

void AnswerText::Append(std::string_view text) {
  Reserve(m_size + text.size() + 1);
  std::memcpy(m_data + m_size, text.data(), text.size());
  m_size += text.size();
}

void AnswerText::AppendAscii(std::u16string_view text) {
  Reserve(m_size + text.size() + 1);
  char* out = m_data + m_size;
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
  m_size += text.size();
}

void AnswerText::AppendJson(const Json& value) {
  m_scratch.clear();
  NkWriteJson(value, m_scratch);
  Append(m_scratch);
}

char* AnswerText::Room(size_t bytes) {
  Reserve(m_size + bytes + 1);
  return m_data + m_size;
}

char* AnswerText::Release() {
  Reserve(m_size + 1);
  m_data[m_size] = '\0';
  char* out = m_data;
  // The caller owns the block now; clearing the pointer keeps the destructor from freeing it.
  m_data = nullptr;
  m_size = m_capacity = 0;
  return out;
}

}  // namespace nkworkspace
