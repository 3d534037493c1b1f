// Paths: the Windows forms callers pass turned into Linux paths, one-component names, and
// resolved paths for containment checks. On-disk names are always UTF-8.
#include <limits.h>
#include <stdlib.h>

#include "file_errors.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"

namespace nkos {
std::string ToOsPath(std::u16string_view path) {
  if (path.starts_with(u"\\\\?\\") || path.starts_with(u"//?/")) path.remove_prefix(4);
  // "C:..." names nothing here; answering "" makes the operation fail instead of creating "c:".
  if (path.size() >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
    return {};
  }
  if (path.find(u'\0') != std::u16string_view::npos) return {};
  std::string out = NkStringUtils::ToUtf8(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string AnsiToOsPath(const char* ansiPath) {
  if (ansiPath == nullptr) return {};
  return ToOsPath(NkStringUtils::FromAnsi(ansiPath));
}

bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (const char16_t c : name) {
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

bool RealPath(std::string_view path, std::string& out) {
  if (!detail::UsablePath(path)) return false;
  char resolved[PATH_MAX];
  if (::realpath(std::string(path).c_str(), resolved) == nullptr) return detail::FailErrno();
  out = resolved;
  return true;
}

bool IsWithin(std::string_view root, std::string_view path) {
  std::string r, p;
  if (!RealPath(root, r) || !RealPath(path, p)) return false;
  if (p == r) return true;
  if (r == "/") return true;
  // By whole components: "/a/bc" is not within "/a/b".
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}
}  // namespace nkos
