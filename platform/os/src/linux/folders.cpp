// Folders: making one level or a whole chain, removing an empty one, and removing a tree without
// ever following a symbolic link out of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_errors.h"
#include "nkos/NkOsFile.h"

namespace nkos {
namespace {
// Empties the folder open as dirFd (taking ownership of it); counts entries left behind.
void EmptyFolder(int dirFd, uint32_t& failed) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    ++failed;
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++failed;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW: should the entry have been swapped for a link meanwhile, it is not entered.
      const int sub =
          ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) EmptyFolder(sub, failed);
      if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0 && sub < 0) ++failed;
    } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
      ++failed;
    }
  }
  ::closedir(dir);
}
}  // namespace

bool DeleteTree(std::string_view path, uint32_t* failedFiles) {
  uint32_t failed = 0;
  if (failedFiles != nullptr) *failedFiles = 0;
  if (!detail::UsablePath(path)) return false;
  std::string p(path);
  // "link/" would make lstat follow the link into its target.
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return detail::FailErrno();
  if (!S_ISDIR(st.st_mode)) {
    // A link (or a file) in place of the folder is removed itself; a link's target stays.
    if (::unlink(p.c_str()) != 0) {
      if (failedFiles != nullptr) *failedFiles = 1;
      return detail::FailErrno();
    }
    return true;
  }
  const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return detail::FailErrno();
  EmptyFolder(fd, failed);
  if (failedFiles != nullptr) *failedFiles = failed;
  if (::rmdir(p.c_str()) != 0) return detail::FailErrno();
  return true;
}

bool RemoveDir(std::string_view path) {
  if (!detail::UsablePath(path)) return false;
  if (::rmdir(std::string(path).c_str()) != 0) return detail::FailErrno();
  return true;
}

bool MakeDir(std::string_view path) {
  if (!detail::UsablePath(path)) return false;
  if (::mkdir(std::string(path).c_str(), 0755) != 0) return detail::FailErrno();  // EEXIST: 183
  return true;
}

bool MakeDirs(std::string_view path) {
  if (!detail::UsablePath(path)) return false;
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  for (size_t pos = 1; pos <= p.size(); ++pos) {
    if (pos != p.size() && p[pos] != '/') continue;
    if (p[pos - 1] == '/') continue;  // "a//b"
    const std::string level = p.substr(0, pos);
    if (::mkdir(level.c_str(), 0755) == 0) continue;
    if (errno != EEXIST) return detail::FailErrno();
    struct stat st {};
    if (::stat(level.c_str(), &st) != 0) return detail::FailErrno();
    if (!S_ISDIR(st.st_mode)) {
      SetLastError(pos == p.size() ? 183 : 3);
      return false;
    }
  }
  return true;
}
}  // namespace nkos
