// A large answer written straight into the buffer the host frees (malloc'd, for nkFreeMem), so a
// text of many megabytes is neither copied at the end nor held twice.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "answers/Answers.h"

namespace nkworkspace {

class AnswerText {
 public:
  explicit AnswerText(size_t estimate);
  ~AnswerText();
  AnswerText(const AnswerText&) = delete;
  AnswerText& operator=(const AnswerText&) = delete;

  void Append(std::string_view text);
  void Append(char c) { Append(std::string_view(&c, 1)); }
  // UTF-16 text that holds only ASCII (base64, digits), narrowed unit by unit.
  void AppendAscii(std::u16string_view text);
  // A value as the JSON writer writes it.
  void AppendJson(const Json& value);
  // Room for at most bytes more, written in place (numbers with NkWriteJsonNumber) and closed
  // with Wrote(end): many small pieces with one capacity check.
  char* Room(size_t bytes);
  void Wrote(char* end) { m_size = static_cast<size_t>(end - m_data); }
  // The NUL-terminated text for nkFreeMem; the builder is empty afterwards. Room never written
  // is never touched, so it costs no memory; it is kept, as shrinking would make the allocator
  // hand out fresh pages next time.
  char* Release();

 private:
  void Reserve(size_t bytes);
  char* m_data = nullptr;
  size_t m_size = 0, m_capacity = 0;
  std::string m_scratch;
};

}  // namespace nkworkspace
