// Canonical names of the locks over depot resources.
#include "nkframe/LockNames.h"

#include "nkcore/datasources.h"

namespace nkframe {

// The copy gives the registry a NUL-terminated name, which a view does not promise. A depot the
// registry does not know keeps its name as given.
std::u16string CanonicalDepotName(std::u16string_view depot) {
  const std::u16string given(depot);
  const NkWChar* registered = CNkDataSources::GetInstance()->GetDepotName(given.c_str());
  return registered != nullptr ? std::u16string(registered) : given;
}

// Both kinds of slash become one backslash, and leading, doubled and trailing ones go:
// "/maps//city/" gives "maps\city".
std::u16string CanonicalFolderName(std::u16string_view folder) {
  std::u16string out;
  for (char16_t c : folder) {
    if (c == u'/') c = u'\\';
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out.push_back(c);
  }
  // Runs were already collapsed, so at most one separator is left to remove.
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

// Lowers A to Z only; other letters keep their case.
std::u16string CanonicalSourceName(std::u16string_view source) {
  std::u16string out = CanonicalFolderName(source);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Unlike a source name, the folder keeps its case here, so "A" and "a" give different locks.
std::u16string DepotLockName(std::u16string_view prefix, std::u16string_view depot,
                             std::u16string_view folder) {
  std::u16string name(prefix);
  name += CanonicalDepotName(depot);
  name += u'_';
  name += CanonicalFolderName(folder);
  return name;
}

}  // namespace nkframe
