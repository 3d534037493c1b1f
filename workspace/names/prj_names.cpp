// The store's name rule for depots, project codes, apps, keys and item names.
#include <strings.h>

#include <cstring>

#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"

namespace nkworkspace {
namespace {

constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxWideNameUnits = 63;

bool IsNameUnit(char32_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  switch (c) {
    case u'_':
    case u'-':
    case u'{':
    case u'}':
    case u'[':
    case u']':
    case u'.':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsValidPrjName(const char* name) {
  if (name == nullptr) return false;
  const size_t bytes = std::strlen(name);
  if (bytes == 0 || bytes > kMaxNameBytes) return false;
  for (size_t i = 0; i < bytes; ++i) {
    if (!IsNameUnit(static_cast<unsigned char>(name[i]))) return false;
  }
  // Only ASCII is left, so the widened text has the same units.
  return IsSafeRelativeName(NkStringUtils::FromAnsi(name));
}

bool IsValidPrjNameW(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxWideNameUnits) return false;
  for (char16_t c : name) {
    if (!IsNameUnit(c)) return false;
  }
  return IsSafeRelativeName(name);
}

bool IsNullWord(const char* name) {
  return name != nullptr && strcasecmp(name, "null") == 0;
}

}  // namespace nkworkspace
