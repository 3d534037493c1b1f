// The rules for names that callers give: names that become paths below a root, the store's name
// rule for depots, projects, apps and keys, and the lock names of the store's collections.
#pragma once
#include <string>
#include <string_view>

namespace nkworkspace {

// A relative path that stays below the root it is joined to: not empty, no leading "/" or "\",
// no ":" (drive forms), no NUL or control character, no component (split at "/" and "\") made
// only of dots or hiding as a temporary file (".nktmp-"), no component above 255 UTF-8 bytes
// and no more than 1024 units in all. Checked on the widened text, never on ANSI bytes.
bool IsSafeRelativeName(std::u16string_view name);

// The store's name rule: 1 to 64 bytes of [A-Za-z0-9_{}[\].-] that is also a safe relative name.
bool IsValidPrjName(const char* name);
// The same for names inside a JSON request: 1 to 63 UTF-16 units.
bool IsValidPrjNameW(std::u16string_view name);

// "null" in any capitals: the install folder as depot, or the depot folder itself as project.
bool IsNullWord(const char* name);

}  // namespace nkworkspace
