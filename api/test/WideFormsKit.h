// What the tests of W forms against A forms share: an answer taken and freed, and one text in the
// three forms the exports take (ANSI for A, UTF-16 for W, UTF-8 for JSON requests; NULL stays
// NULL).
#pragma once
#include <optional>
#include <string>

#include "nkfcu/NkStringUtils.h"
#include "norka/NorkaTileset.h"

namespace nkapitest {

// The answer's bytes (len of them when given and positive, else up to the NUL), freed; nullopt
// for NULL.
inline std::optional<std::string> Take(char* answer, const int* len = nullptr) {
  if (answer == nullptr) return std::nullopt;
  std::string s = len != nullptr && *len > 0 ? std::string(answer, static_cast<size_t>(*len))
                                             : std::string(answer);
  nkFreeMem(answer);
  return s;
}

struct Text {
  Text(std::optional<std::u16string> text)  // NOLINT(google-explicit-constructor)
      : wide(std::move(text)),
        ansi(wide ? NkStringUtils::ToAnsi(*wide) : std::string()),
        utf8(wide ? NkStringUtils::ToUtf8(*wide) : std::string()) {}
  Text(const char16_t* text)  // NOLINT(google-explicit-constructor)
      : Text(text ? std::optional<std::u16string>(text) : std::nullopt) {}
  const char* a() const { return wide ? ansi.c_str() : nullptr; }
  const char* u8() const { return wide ? utf8.c_str() : nullptr; }
  const NkWChar* w() const { return wide ? wide->c_str() : nullptr; }
  std::optional<std::u16string> wide;
  std::string ansi, utf8;
};

}  // namespace nkapitest
