// Data-source names to files: registered names, layers inside registered packages and depots,
// absolute paths inside those folders, bare layer names of packages. Nothing outside a
// registered folder can be reached, links included.
#pragma once
#include <string>
#include <string_view>

#include "registry/snapshot.h"

namespace nkcore {

struct Resolved {
  std::u16string name;  // the name as given, normalised
  std::string osPath;   // real path of the file or package folder
  SourceKind kind = SourceKind::Model;
  AccessRule access;
};

// False when no rule resolves the name to an existing file (the caller answers code 2).
bool ResolveSource(const Snapshot& s, std::u16string_view name, Resolved& out);
// The kind a file declares in its SQLite header (application_id); Model when it says nothing.
SourceKind DetectKind(const std::string& osPath);

}  // namespace nkcore
