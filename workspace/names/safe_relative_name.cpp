// The path rule for caller names joined below a root folder: the OS layer's one rule, with the
// store's cap on the length of a name.
#include <cstddef>

#include "names/SafeNames.h"
#include "nkos/NkOsSafePath.h"

namespace nkworkspace {
namespace {
constexpr size_t kMaxNameUnits = 1024;
}  // namespace

bool IsSafeRelativeName(std::u16string_view name) {
  return name.size() <= kMaxNameUnits && nkos::IsSafeRelativePath(name);
}

}  // namespace nkworkspace
