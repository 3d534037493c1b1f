// Paths of the JSON files kept in a host's folder.
#include "savedfiles/FolderFile.h"

#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsSafePath.h"

namespace nkquery {

// Builds the path of a JSON file in a host's folder, testing the name before anything is joined,
// so a refused name yields no path at all.
bool IsPlainFileName(std::u16string_view name) {
  return nkos::IsPlainName(name) && nkos::IsSafeRelativePath(name);
}

std::u16string FolderPathOf(const char* folder) {
  std::u16string path = folder != nullptr ? NkStringUtils::FromAnsi(folder) : std::u16string();
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  // A null folder, "" and "/" all give "/", and "data//" gives "data/".
  return path + u'/';
}

std::optional<std::u16string> FolderJsonFile(const char* folder, std::u16string_view name) {
  if (!IsPlainFileName(name)) return std::nullopt;
  return FolderPathOf(folder) + std::u16string(name) + u".json";
}
}  // namespace nkquery
