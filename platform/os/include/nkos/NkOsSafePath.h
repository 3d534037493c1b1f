// OS layer: the one rule for names that callers give and that become paths below a root (a
// project folder, a file of a depot, a sub-folder of a data store).
#pragma once
#include <string>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace nkos {
// Longest safe relative path in UTF-8 bytes, and longest component (the file system's NAME_MAX).
constexpr size_t kMaxRelativePathBytes = 4095;
constexpr size_t kMaxComponentBytes = 255;

// True when rel, already widened to UTF-16 (never check ANSI bytes: a GBK trail byte may be
// 0x5C), names something below a root: not empty; no leading "/" or "\" (absolute, UNC and
// "\\?\" forms); no ":" (drive forms); no NUL, control character or unpaired surrogate; no
// component (split at "/" and "\") made only of dots and blanks ("..", "...", ".. "); no
// component starting ".nktmp-" (half-written files of WriteFileAtomic). Empty components
// ("a//b", "x/") stay inside and are allowed. Escapes ("%2e") and look-alike slashes stay
// literal characters. False sets the last error: 3 for a refused form, 206 when too long.
NKFCU_API bool IsSafeRelativePath(std::u16string_view rel);

// root + "/" + rel with "/" separators, when rel is safe and the part of that path that exists
// does not leave root through a symbolic link (a dangling link counts as leaving). Else false
// with the last error: as IsSafeRelativePath, 5 when a link leads out, 2 or 3 when root is
// missing. The check sees the tree as it is now; callers that must hold it against a racing
// writer open below an opened root without following links.
NKFCU_API bool PathBelowRoot(std::string_view root, std::u16string_view rel, std::string& out);
}  // namespace nkos
