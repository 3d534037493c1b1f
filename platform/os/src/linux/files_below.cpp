// Files below a root folder: the path below the root is resolved by the kernel with every link
// refused (openat2 with RESOLVE_NO_SYMLINKS, one call), or, where the kernel has no openat2, one
// component at a time with O_NOFOLLOW from the descriptor of the one before. Either way a link
// swapped in at any point is refused, not followed.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "fd_io.h"
#include "file_errors.h"
#include "nkos/NkOsBelow.h"

namespace nkos {
namespace {
constexpr uint32_t kBadPathName = 161;   // ERROR_BAD_PATHNAME
constexpr uint32_t kLinkRefused = 1921;  // ERROR_CANT_RESOLVE_FILENAME

// Closes a descriptor at scope end.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  void Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }
  int Get() const { return m_fd; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

bool SplitRelative(std::string_view relative, std::vector<std::string_view>& parts) {
  parts.clear();
  if (relative.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t end = relative.find('/', start);
    const std::string_view part = relative.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
      SetLastError(kBadPathName);
      return false;
    }
    parts.push_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The last error of a failed openat of `name` in dirFd: a link there is refused as such.
bool FailOpen(int dirFd, const std::string& name) {
  const int e = errno;
  struct stat st {};
  if (e == ELOOP ||
      ((e == ENOTDIR || e == ENXIO) &&
       ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
    SetLastError(kLinkRefused);
    return false;
  }
  SetLastError(FromErrno(e));
  return false;
}

int OpenFolderIn(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::atomic<bool> g_noOpenat2{false};

// openat2 below dirFd refusing every link (ELOOP); -1 with errno ENOSYS where it cannot be used,
// so that the caller walks the components itself.
int OpenNoLinks(int dirFd, const std::string& relative, int flags) {
#ifdef SYS_openat2
  if (!g_noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Old kernels, and sandboxes whose filter does not know the call.
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
    g_noOpenat2.store(true, std::memory_order_relaxed);
  }
#endif
  errno = ENOSYS;
  return -1;
}

std::string Join(const std::vector<std::string_view>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// The folder reached from the root through the first `count` components, none of them a link.
// With create, missing folders are made on the way.
bool OpenFolder(std::string_view root, const std::vector<std::string_view>& parts, size_t count,
                bool create, Fd& out) {
  if (!detail::UsablePath(root)) return false;
  Fd dir(::open(std::string(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return detail::FailErrno();
  if (count > 0) {
    const int fd = OpenNoLinks(dir.Get(), Join(parts, count), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      out.Reset(fd);
      return true;
    }
    if (errno == ELOOP) {
      SetLastError(kLinkRefused);
      return false;
    }
    // Missing folders to make, or no openat2: one component at a time.
    if (errno != ENOSYS && !(errno == ENOENT && create)) return detail::FailErrno();
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string name(parts[i]);
    int next = OpenFolderIn(dir.Get(), name);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(dir.Get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return detail::FailErrno();
      next = OpenFolderIn(dir.Get(), name);
    }
    if (next < 0) return FailOpen(dir.Get(), name);
    dir.Reset(next);
  }
  out.Reset(dir.Release());
  return true;
}

// The folder of the file that `relative` names, and the file's name in it.
bool OpenParent(std::string_view root, std::string_view relative, Fd& folder, std::string& name) {
  std::vector<std::string_view> parts;
  if (!SplitRelative(relative, parts)) return false;
  if (parts.empty()) {
    SetLastError(kBadPathName);
    return false;
  }
  if (!OpenFolder(root, parts, parts.size() - 1, false, folder)) return false;
  name = std::string(parts.back());
  return true;
}
}  // namespace

bool ReadWholeFileBelow(std::string_view root, std::string_view relative, Buffer& out,
                        uint64_t maxBytes) {
  // Non-blocking, so naming a FIFO cannot hang the caller.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK;
  std::vector<std::string_view> parts;
  if (!SplitRelative(relative, parts)) return false;
  if (parts.empty()) {
    SetLastError(kBadPathName);
    return false;
  }
  if (!detail::UsablePath(root)) return false;
  {
    // The common case in one call below the root: a lookup lies on every cached tile request.
    Fd dir(::open(std::string(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) return detail::FailErrno();
    const int fd = OpenNoLinks(dir.Get(), std::string(relative), kFlags);
    if (fd >= 0) return detail::ReadOpenFile(fd, out, maxBytes);
    if (errno == ELOOP) {
      SetLastError(kLinkRefused);
      return false;
    }
    if (errno != ENOSYS) return detail::FailErrno();
  }
  Fd folder;
  std::string name;
  if (!OpenParent(root, relative, folder, name)) return false;
  const int fd = ::openat(folder.Get(), name.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FailOpen(folder.Get(), name);
  return detail::ReadOpenFile(fd, out, maxBytes);
}

namespace {
bool WriteAtomicIn(int folder, const std::string& name, const void* data, size_t size, bool durable,
                   uint32_t mode);
}  // namespace

bool WriteFileAtomicBelow(std::string_view root, std::string_view relative, const void* data,
                          size_t size, bool durable, uint32_t mode) {
  if (data == nullptr && size > 0) {
    SetLastError(87);
    return false;
  }
  Fd folder;
  std::string name;
  if (!OpenParent(root, relative, folder, name)) return false;
  return WriteAtomicIn(folder.Get(), name, data, size, durable, mode);
}

namespace {
// The file `name` in the open folder written under a temporary name and renamed over it.
bool WriteAtomicIn(int folder, const std::string& name, const void* data, size_t size, bool durable,
                   uint32_t mode) {
  std::string temp;
  Fd fd;
  for (int tries = 0; fd.Get() < 0 && tries < detail::kTempNameTries; ++tries) {
    temp = detail::TempFileName(name);
    fd.Reset(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & 07777)));
    if (fd.Get() < 0 && errno != EEXIST) break;
  }
  if (fd.Get() < 0) return detail::FailErrno();
  auto abandon = [&] {
    const uint32_t error = FromErrno(errno);
    fd.Reset(-1);
    ::unlinkat(folder, temp.c_str(), 0);
    SetLastError(error);
    return false;
  };
  if (!detail::WriteAll(fd.Get(), data, size)) return abandon();
  if (durable && ::fdatasync(fd.Get()) != 0) return abandon();
  // Errors of delayed writes (NFS, quota) show up only here.
  if (::close(fd.Release()) != 0) return abandon();
  // rename replaces a link of that name itself; it never writes through it.
  if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return abandon();
  return true;
}
}  // namespace

bool MakeDirsBelow(std::string_view root, std::string_view relative) {
  std::vector<std::string_view> parts;
  if (!SplitRelative(relative, parts)) return false;
  Fd folder;
  return OpenFolder(root, parts, parts.size(), true, folder);
}

bool DeleteFileBelow(std::string_view root, std::string_view relative) {
  Fd folder;
  std::string name;
  if (!OpenParent(root, relative, folder, name)) return false;
  struct stat st {};
  if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return detail::FailErrno();
  if (S_ISDIR(st.st_mode)) {
    SetLastError(5);
    return false;
  }
  if (::unlinkat(folder.Get(), name.c_str(), 0) != 0) return detail::FailErrno();
  return true;
}

bool ListFilesBelow(std::string_view root, std::string_view relative,
                    std::vector<std::string>& names) {
  names.clear();
  std::vector<std::string_view> parts;
  if (!SplitRelative(relative, parts)) return false;
  Fd folder;
  if (!OpenFolder(root, parts, parts.size(), false, folder)) return false;
  DIR* dir = ::fdopendir(folder.Get());
  if (dir == nullptr) return detail::FailErrno();
  folder.Release();  // closedir closes it
  while (const dirent* e = ::readdir(dir)) {
    // The entry's type where the file system tells it, else one lstat.
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular =
          ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  return true;
}

AppendFileBelow::~AppendFileBelow() {
  if (m_fd >= 0) ::close(m_fd);
}

bool AppendFileBelow::Open(std::string_view root, std::string_view relative) {
  constexpr int kFlags = O_RDWR | O_APPEND | O_NONBLOCK;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  Fd folder;
  std::string name;
  if (!OpenParent(root, relative, folder, name)) return false;
  Fd fd(::openat(folder.Get(), name.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) return FailOpen(folder.Get(), name);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return detail::FailErrno();
  if (!S_ISREG(st.st_mode)) {
    SetLastError(5);
    return false;
  }
  m_device = static_cast<uint64_t>(st.st_dev);
  m_inode = static_cast<uint64_t>(st.st_ino);
  m_size = static_cast<uint64_t>(st.st_size);
  m_fd = fd.Release();
  return true;
}

bool AppendFileBelow::StillNamed(std::string_view root, std::string_view relative) {
  if (m_fd < 0) return false;
  std::string path(root);
  if (!path.empty() && path.back() != '/') path += '/';
  path += relative;
  // Only compared with the open file, which was reached without links: never written through.
  // The same inode is the same file, so its size is the open file's.
  struct stat named {};
  if (::fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode) || static_cast<uint64_t>(named.st_dev) != m_device ||
      static_cast<uint64_t>(named.st_ino) != m_inode)
    return false;
  m_size = static_cast<uint64_t>(named.st_size);
  return true;
}

bool AppendFileBelow::ReadAll(Buffer& out, uint64_t maxBytes) const {
  if (m_fd < 0) {
    SetLastError(6);
    return false;
  }
  // ReadOpenFile reads from the offset and closes what it is given; appends ignore the offset.
  const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return detail::FailErrno();
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return detail::FailErrno();
  }
  return detail::ReadOpenFile(fd, out, maxBytes);
}

bool AppendFileBelow::ReadAt(uint64_t offset, size_t size, std::vector<uint8_t>& out) const {
  if (m_fd < 0) {
    SetLastError(6);
    return false;
  }
  out.resize(size);
  for (size_t done = 0; done < size;) {
    const ssize_t n =
        ::pread(m_fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return detail::FailErrno();
    if (n == 0) {
      SetLastError(38);  // ERROR_HANDLE_EOF
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool AppendFileBelow::Truncate(uint64_t size) {
  if (m_fd < 0) {
    SetLastError(6);
    return false;
  }
  if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) return detail::FailErrno();
  m_size = size;
  return true;
}

bool AppendFileBelow::Append(const void* data, size_t size) {
  if (m_fd < 0) {
    SetLastError(6);
    return false;
  }
  if (!detail::WriteAll(m_fd, data, size)) return detail::FailErrno();
  m_size += size;
  return true;
}

HeldRoot::HeldRoot(std::string root) : m_root(std::move(root)) {}

HeldRoot::~HeldRoot() {
  const int fd = m_fd.load();
  if (fd >= 0) ::close(fd);
  for (int old : m_retired) ::close(old);
}

// Opens the root again unless another thread already did since `seen` was loaded; the
// descriptor now in use, -1 when the root does not open.
int HeldRoot::Reopen(int seen) {
  std::lock_guard lock(m_reopen);
  const int current = m_fd.load(std::memory_order_acquire);
  if (current != seen) return current;
  if (!detail::UsablePath(m_root)) return -1;
  const int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat now {
  }, before{};
  if (current >= 0 && ::fstat(fd, &now) == 0 && ::fstat(current, &before) == 0 &&
      now.st_dev == before.st_dev && now.st_ino == before.st_ino) {
    ::close(fd);  // the same folder: nothing to replace
    return current;
  }
  // Another thread may be reading through the old one right now.
  if (current >= 0) m_retired.push_back(current);
  m_fd.store(fd, std::memory_order_release);
  return fd;
}

namespace {
// Components that are neither empty, "." nor "..": such a path means below the root as it reads.
bool PlainBelow(std::string_view relative) {
  size_t start = 0;
  while (true) {
    const size_t end = relative.find('/', start);
    const std::string_view part =
        relative.substr(start, end == relative.npos ? relative.npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != part.npos) return false;
    if (end == relative.npos) return true;
    start = end + 1;
  }
}
}  // namespace

bool HeldRoot::ReadWholeFile(std::string_view relative, Buffer& out, uint64_t maxBytes) {
#ifdef SYS_openat2
  char path[1024];
  if (g_noOpenat2.load(std::memory_order_relaxed) || relative.size() >= sizeof path ||
      !PlainBelow(relative))
    return ReadWholeFileBelow(m_root, relative, out, maxBytes);
  std::memcpy(path, relative.data(), relative.size());
  path[relative.size()] = 0;
  int root = m_fd.load(std::memory_order_acquire);
  if (root < 0) root = Reopen(root);
  for (int attempt = 0; root >= 0 && attempt < 2; ++attempt) {
    open_how how{};
    how.flags = static_cast<uint64_t>(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, root, path, &how, sizeof how);
    if (fd >= 0) return detail::ReadOpenFile(static_cast<int>(fd), out, maxBytes);
    if (errno == ELOOP) {
      SetLastError(kLinkRefused);
      return false;
    }
    if (errno != ENOENT) break;
    // Not there: the file is missing, or the root was made again since it was opened.
    const int missing = errno;
    const int again = Reopen(root);
    if (again == root) {
      SetLastError(FromErrno(missing));
      return false;
    }
    root = again;
  }
#endif
  // What this way cannot answer (no openat2, a root that does not open) the walk answers.
  return ReadWholeFileBelow(m_root, relative, out, maxBytes);
}

bool HeldRoot::WriteFileAtomic(std::string_view relative, const void* data, size_t size,
                               bool durable, uint32_t mode) {
#ifdef SYS_openat2
  const size_t slash = relative.rfind('/');
  if (!g_noOpenat2.load(std::memory_order_relaxed) && slash != std::string_view::npos &&
      (data != nullptr || size == 0) && PlainBelow(relative)) {
    const std::string folder(relative.substr(0, slash));
    const std::string name(relative.substr(slash + 1));
    int root = m_fd.load(std::memory_order_acquire);
    if (root < 0) root = Reopen(root);
    for (int attempt = 0; root >= 0 && attempt < 2; ++attempt) {
      open_how how{};
      how.flags = static_cast<uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
      const long fd = ::syscall(SYS_openat2, root, folder.c_str(), &how, sizeof how);
      if (fd >= 0) {
        const Fd dir(static_cast<int>(fd));
        return WriteAtomicIn(dir.Get(), name, data, size, durable, mode);
      }
      if (errno == ELOOP) {
        SetLastError(kLinkRefused);
        return false;
      }
      if (errno != ENOENT) break;
      // The folder is missing, or the root was made again since it was opened.
      const int again = Reopen(root);
      if (again == root) {
        SetLastError(FromErrno(ENOENT));
        return false;
      }
      root = again;
    }
  }
#endif
  return WriteFileAtomicBelow(m_root, relative, data, size, durable, mode);
}
}  // namespace nkos
