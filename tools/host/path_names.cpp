// Plain names of request paths (see PathNames.h).
#include "PathNames.h"

#include "FormFields.h"
#include "UrlDecoding.h"

namespace nkhost {

// Splits before decoding, so a %2F cannot move a component boundary; out needs room for count
// strings and may be partly filled on false.
bool PlainComponents(std::string_view path, std::string_view prefix, size_t count,
                     std::string* out) {
  if (path.substr(0, prefix.size()) != prefix) return false;
  path.remove_prefix(prefix.size());
  for (size_t i = 0; i < count; ++i) {
    const size_t slash = path.find('/');
    // Only the last component may lack a slash: with count 2, a/b passes while a and a/b/c fail.
    if ((slash == std::string_view::npos) != (i + 1 == count)) return false;
    if (!DecodePercent(std::string(path.substr(0, slash)), out[i]) || !IsPlainName(out[i]))
      return false;
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace nkhost
