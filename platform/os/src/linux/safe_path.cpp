// The path rule for caller-given names below a root, and the join that also refuses a symbolic
// link inside the root that leads out of it.
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>

#include "file_errors.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsSafePath.h"

namespace nkos {
namespace {

constexpr std::u16string_view kTempPrefix = u".nktmp-";

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

// C0 and C1 controls and DEL: never part of a name a person typed.
bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool Refuse(uint32_t code) {
  SetLastError(code);
  return false;
}

// ".", "..", "...", ".. ": the system (or a Windows client reading the name back, which drops
// trailing dots and blanks) would take them for the folder itself or its parent.
bool OnlyDotsAndBlanks(std::u16string_view part) {
  bool dot = false;
  for (char16_t c : part) {
    if (c == u'.')
      dot = true;
    else if (c != u' ')
      return false;
  }
  return dot;
}

bool SafeComponent(std::u16string_view part) {
  if (part.empty()) return true;
  return !OnlyDotsAndBlanks(part) && !part.starts_with(kTempPrefix);
}

}  // namespace

bool IsSafeRelativePath(std::u16string_view rel) {
  if (rel.empty() || IsSeparator(rel[0])) return Refuse(3);
  size_t total = 0, component = 0, start = 0;
  for (size_t i = 0; i <= rel.size(); ++i) {
    if (i == rel.size() || IsSeparator(rel[i])) {
      if (!SafeComponent(rel.substr(start, i - start))) return Refuse(3);
      if (component > kMaxComponentBytes) return Refuse(206);
      start = i + 1;
      component = 0;
      total += i < rel.size() ? 1 : 0;
      continue;
    }
    const char16_t c = rel[i];
    if (c == u':' || IsControl(c)) return Refuse(3);
    size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= rel.size() || rel[i + 1] < 0xDC00 || rel[i + 1] > 0xDFFF) return Refuse(3);
      ++i;
      bytes = 4;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return Refuse(3);
    }
    component += bytes;
    total += bytes;
  }
  if (total > kMaxRelativePathBytes) return Refuse(206);
  return true;
}

bool PathBelowRoot(std::string_view root, std::u16string_view rel, std::string& out) {
  out.clear();
  if (!IsSafeRelativePath(rel)) return false;
  if (!detail::UsablePath(root)) return false;
  std::string realRoot;
  if (!RealPath(root, realRoot)) return false;

  std::string joined(root);
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  std::string walked = realRoot;  // the same place with every link met so far resolved
  const std::string rel8 = NkStringUtils::ToUtf8(rel);
  bool exists = true;
  size_t start = 0;
  for (size_t i = 0; i <= rel8.size(); ++i) {
    if (i < rel8.size() && rel8[i] != '/' && rel8[i] != '\\') continue;
    const std::string part = rel8.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;
    if (joined.back() != '/') joined += '/';
    joined += part;
    if (!exists) continue;
    walked += '/';
    walked += part;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) != 0) {
      // What is missing is made below the deepest part that exists; ENOTDIR fails later.
      exists = false;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    std::string target;
    if (!RealPath(walked, target)) return Refuse(5);  // dangling: a write would land outside
    if (target != realRoot &&
        !(target.size() > realRoot.size() && target.compare(0, realRoot.size(), realRoot) == 0 &&
          (realRoot == "/" || target[realRoot.size()] == '/')))
      return Refuse(5);
    walked = target;
  }
  if (joined.size() >= PATH_MAX) return Refuse(206);
  out = std::move(joined);
  return true;
}

}  // namespace nkos
