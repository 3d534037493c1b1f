// Id allocation and id file names of the image and file collections.
#include <algorithm>
#include <climits>

#include "store/StoreIds.h"

namespace nkworkspace {

int NextFreeId(std::vector<int> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  int k = 1;
  for (int id : ids) {
    if (id <= 0) continue;
    if (id != k) return k;
    if (k == INT_MAX) return -1;  // every id is taken
    ++k;
  }
  return k;
}

int ParseStoredId(std::u16string_view digits) {
  if (digits.empty() || digits.size() > 10 || digits.front() == u'0') return -1;
  long long value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value <= INT_MAX ? static_cast<int>(value) : -1;
}

}  // namespace nkworkspace
