// Where the place search and the query schemes find their files: the query folder of a depot
// folder, and the one rule for the caller names joined below it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace nkquery {

// A caller's relative name that stays below the folder it is joined to: no leading "/" or "\",
// no ":" (drive forms), no NUL or control character, no ".." component (split at "/" and "\").
// The empty name is the folder itself.
bool IsSafeRelativePath(std::u16string_view name);

// The folder of the depot named by an ANSI name, with one registry reload on a miss; NULL when
// the registry does not know it.
const NkWChar* ResolveAnsiDepot(const char* depot);

// "<depot path><folder>/query/" for a resolved depot path ('/'-ended), or nullopt when the folder
// breaks the rule above.
std::optional<std::u16string> QueryFolderOf(const NkWChar* depotPath, std::u16string_view folder);

}  // namespace nkquery
