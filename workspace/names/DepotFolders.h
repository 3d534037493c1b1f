// Folders and entries of a depot that requests name: the depot folder itself (""), or a relative
// path that stays below it; and the names of entries that must stay inside one folder.
#pragma once
#include <string>
#include <string_view>

namespace nkworkspace {

// "" or a safe relative name (IsSafeRelativeName).
bool IsDepotFolderName(std::u16string_view folder);
// One component: a safe relative name without "/" or "\".
bool IsSafeEntryName(std::u16string_view name);
// depotPath ('/'-ended) + folder, ending without a separator; the depot folder itself for "".
std::u16string DepotFolderPath(std::u16string_view depotPath, std::u16string_view folder);

}  // namespace nkworkspace
