// Id lists of "in (...)" clauses.
#include "deletion/SqlIdList.h"

namespace nktiles {

// Joins one window of the ids with commas; a window reaching past the end is cut short, so callers
// may pass a full batch size.
std::u16string JoinIds(const std::vector<int32_t>& ids, size_t first, size_t count) {
  std::u16string out;
  for (size_t i = first; i < first + count && i < ids.size(); ++i) {
    if (i > first) out += u',';
    for (char c : std::to_string(ids[i])) out += static_cast<char16_t>(c);
  }
  return out;
}
}  // namespace nktiles
