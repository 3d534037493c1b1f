// The one rule for the names of named locks over a depot's resources: a name stands for one
// resource whatever spelling reached it, since lock names are compared exactly while depot
// lookups ignore case and folder paths take "/" and "\" alike.
#pragma once
#include <string>
#include <string_view>

namespace nkframe {

// The registered spelling of a depot; the name as given when the registry does not know it.
std::u16string CanonicalDepotName(std::u16string_view depot);
// A folder part: every "/" as "\", leading, repeated and trailing separators dropped, so "a/b",
// "a\b", "/a//b/" name one folder.
std::u16string CanonicalFolderName(std::u16string_view folder);
// A data-source name as its lookups compare it: a folder part with ASCII letters in lower case,
// so "City", "city/" and "CITY" name one source.
std::u16string CanonicalSourceName(std::u16string_view source);
// prefix + the depot's canonical spelling + "_" + the folder's canonical form.
std::u16string DepotLockName(std::u16string_view prefix, std::u16string_view depot,
                             std::u16string_view folder);

}  // namespace nkframe
