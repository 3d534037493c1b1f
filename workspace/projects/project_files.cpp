// Project files: scanning, names, screenshots and codes.
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "projects/ProjectFiles.h"

namespace nkworkspace {

// Helpers from which the project lists are built: they scan a folder, read single members of a
// project and derive its code. The member readers treat an absent or wrongly typed text as empty
// or false instead of throwing, so a caller can try them on a file before knowing that it is a
// project.
std::vector<std::u16string> ListJsonFiles(const std::u16string& folder) {
  std::vector<nkos::DirEntry> entries;
  std::vector<std::u16string> names;
  if (!nkos::ScanDir(nkos::ToOsPath(folder), u"*.json", entries)) return names;
  for (nkos::DirEntry& entry : entries) {
    if (!entry.isDir) names.push_back(std::move(entry.name));
  }
  return names;
}

std::string ProjectName(const Json& project) {
  const auto it = project.find("name");
  return it != project.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string ScreenshotAddress(const Json& project, const std::string& prefix) {
  const auto it = project.find("screenshot");
  if (it == project.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::string();
  std::string shot = it->get<std::string>();
  const size_t first = shot.find_first_not_of(" \t");
  // For "  a.png " the first kept index is 2 and the last is 6, so 6 - 2 + 1 = 5 characters
  // remain.
  shot = first == std::string::npos ? std::string()
                                    : shot.substr(first, shot.find_last_not_of(" \t") - first + 1);
  // A text with a separator counts as a full address and stays as it is; a bare file name gets the
  // prefix.
  if (shot.find_first_of("/\\") == std::string::npos) shot = prefix + shot;
  return shot;
}

bool HasOwnUri(const Json& project) {
  const auto it = project.find("uri");
  return it != project.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool IsProjectFile(const Json& project) {
  // The mere presence of "layers" is enough, even when it is empty.
  return HasOwnUri(project) || project.contains("layers");
}

std::u16string ProjectCodeOf(const std::u16string& fileName) {
  const size_t dot = fileName.rfind(u'.');
  // "a.b.json" gives "a.b", while ".json" is kept whole.
  return dot == std::u16string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

Failure UnknownDepotFailure(const char* depot) {
  return Failure{nkframe::kErrNotFound,
                 CNkString(u"未发现指定的仓库“") + NkStringUtils::FromAnsi(depot) + u"”"};
}

Failure NullArgumentFailure() {
  return Failure{nkframe::kErrNullArgument, u"参数为NULL"};
}

}  // namespace nkworkspace
