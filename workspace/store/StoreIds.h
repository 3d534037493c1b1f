// Numeric ids of stored images and files: written "%d" in file names, positive, and allocated as
// the smallest positive id that the collection does not hold.
#pragma once
#include <string_view>
#include <vector>

namespace nkworkspace {

// The smallest positive integer not in ids (any order, repeats allowed); 1 for none.
int NextFreeId(std::vector<int> ids);
// The id that digits spell in "%d" form (no sign, no leading zero, above 0, within int), or -1.
int ParseStoredId(std::u16string_view digits);

}  // namespace nkworkspace
