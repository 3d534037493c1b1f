// Folder and entry names of depot requests, on the one path rule of the workspace.
#include "names/DepotFolders.h"
#include "names/SafeNames.h"

namespace nkworkspace {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

}  // namespace

bool IsDepotFolderName(std::u16string_view folder) {
  return folder.empty() || IsSafeRelativeName(folder);
}

bool IsSafeEntryName(std::u16string_view name) {
  return IsSafeRelativeName(name) && name.find_first_of(u"/\\") == std::u16string_view::npos;
}

std::u16string DepotFolderPath(std::u16string_view depotPath, std::u16string_view folder) {
  std::u16string path(depotPath);
  path += folder;
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  return path;
}

}  // namespace nkworkspace
