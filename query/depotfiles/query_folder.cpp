// The query folder of a depot folder and the path rule for caller names.
#include "depotfiles/QueryFolder.h"

#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkos/NkOsSafePath.h"

namespace nkquery {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

}  // namespace

bool IsSafeRelativePath(std::u16string_view name) {
  return name.empty() || nkos::IsSafeRelativePath(name);  // "" is the depot folder itself
}

const NkWChar* ResolveAnsiDepot(const char* depot) {
  const std::u16string name = NkStringUtils::FromAnsi(depot);
  return nkframe::ResolveDepotPath(name.c_str());
}

std::optional<std::u16string> QueryFolderOf(const NkWChar* depotPath, std::u16string_view folder) {
  if (depotPath == nullptr || !IsSafeRelativePath(folder)) return std::nullopt;
  std::u16string path(depotPath);
  if (!path.empty() && !IsSeparator(path.back())) path += u'/';
  path += folder;
  if (!path.empty() && !IsSeparator(path.back())) path += u'/';
  return path + u"query/";
}

}  // namespace nkquery
