// The path rule for caller names joined below a root folder.
#include <cstddef>

#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"

namespace nkworkspace {
namespace {

constexpr size_t kMaxNameUnits = 1024;
constexpr size_t kMaxComponentBytes = 255;  // what Linux file systems take for one name
constexpr std::u16string_view kTemporaryPrefix = u".nktmp-";

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

bool IsSafeComponent(std::u16string_view part) {
  if (part.empty()) return true;  // "a//b" and "x/" stay inside the root
  if (part.find_first_not_of(u'.') == std::u16string_view::npos) return false;
  if (part.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix) return false;
  return NkStringUtils::ToUtf8(part).size() <= kMaxComponentBytes;
}

}  // namespace

bool IsSafeRelativeName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameUnits || IsSeparator(name.front())) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F || c == u':') return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (!IsSafeComponent(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace nkworkspace
