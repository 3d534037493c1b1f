// Folder scans with Windows-style patterns ("*", "?", "*.*", "3.*"), ignoring ASCII case, in a
// fixed order: by the ASCII upper-cased names in UTF-16 units, then by the exact names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "file_errors.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"

namespace nkos {
namespace {
char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Units of the code point at i (a surrogate pair counts as one code point).
size_t CodePointUnits(std::u16string_view s, size_t i) {
  return (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) ? 2 : 1;
}

bool MatchFrom(std::u16string_view pat, std::u16string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && pat[p] == u'?') {
      ++p;
      n += CodePointUnits(name, n);
    } else if (p < pat.size() && AsciiUpper(pat[p]) == AsciiUpper(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      // Let the last star take one more code point and try again from there.
      p = starP + 1;
      starN += CodePointUnits(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

// On-disk names that are not valid UTF-8 cannot be named back by callers: they are not listed.
bool IsValidUtf8(std::string_view bytes) {
  return NkStringUtils::ToUtf8(NkStringUtils::FromUtf8(bytes)) == bytes;
}

bool ScanOrder(const DirEntry& a, const DirEntry& b) {
  const size_t common = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = AsciiUpper(a.name[i]), y = AsciiUpper(b.name[i]);
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}
}  // namespace

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  if (MatchFrom(pattern, name)) return true;
  // "3.*" also names "3", and "*.*" every name, as on Windows.
  return pattern.ends_with(u".*") && MatchFrom(pattern.substr(0, pattern.size() - 2), name);
}

bool ScanDir(std::string_view folder, std::u16string_view pattern, std::vector<DirEntry>& out) {
  out.clear();
  if (!detail::UsablePath(folder)) return false;
  DIR* dir = ::opendir(std::string(folder).c_str());
  if (dir == nullptr) return detail::FailErrno();
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view raw = e->d_name;
    // ".nktmp-" files are half-written replacements (WriteFileAtomic).
    if (raw == "." || raw == ".." || raw.starts_with(".nktmp-") || !IsValidUtf8(raw)) continue;
    DirEntry entry;
    entry.name = NkStringUtils::FromUtf8(raw);
    if (!WildcardMatch(pattern, entry.name)) continue;
    struct stat lst {};
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    entry.isLink = S_ISLNK(lst.st_mode);
    // Kind, size and time follow a link; a dangling link shows as itself.
    if (!entry.isLink || ::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) st = lst;
    entry.isDir = S_ISDIR(st.st_mode);
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), ScanOrder);
  return true;
}
}  // namespace nkos
