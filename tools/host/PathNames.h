// Plain names taken from the components of a request path (depots, projects, folders, lines).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace nkhost {

// The count percent-decoded components of path after prefix into out, each a plain name
// (IsPlainName); false when the count differs or one is not.
bool PlainComponents(std::string_view path, std::string_view prefix, size_t count,
                     std::string* out);

}  // namespace nkhost
