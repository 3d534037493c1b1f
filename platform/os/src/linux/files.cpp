// Whole-file reads into malloc'd buffers, atomic replacement (temporary file + rename), appends,
// exclusive creation, deletion and the kind and size queries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "fd_io.h"
#include "file_errors.h"
#include "nkos/NkOsFile.h"

namespace nkos {
namespace detail {
// Leaves the reason for a failure in errno and never sets the last error, so a caller must
// translate errno before another call changes it. A size of 0 succeeds without touching data,
// which may then be null.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Name "a.txt" in process 812 gives ".nktmp-a.txt-812-0", then "-1" on the next call. The counter
// is shared by all threads, so two of them saving the same target get different names. After the
// cut to 200 bytes, prefix, pid and counter still fit within 255.
std::string TempFileName(std::string_view name) {
  static std::atomic<uint32_t> counter{0};
  // Folder scans skip ".nktmp-" names, so nobody lists a half-written file. The name is cut so
  // a target near the length limit still gets a temporary name that fits.
  if (name.size() > 200) name = name.substr(0, 200);
  std::string temp(".nktmp-");
  temp += name;
  temp += '-';
  temp += std::to_string(::getpid());
  temp += '-';
  temp += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return temp;
}

// out changes only on success: its old buffer is freed once the new one is completely read, so
// after a failure it still holds what it held before.
bool ReadOpenFile(int fd, Buffer& out, uint64_t maxBytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Translated before close, which may overwrite errno.
    detail::FailErrno();
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(5);
    return false;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) {
    ::close(fd);
    SetLastError(223);
    return false;
  }
  // malloc(0) may return null, which would look like lack of memory; an empty file therefore gets
  // a one-byte block and size 0.
  auto* data = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (data == nullptr) {
    ::close(fd);
    SetLastError(8);
    return false;
  }
  uint64_t got = 0;
  // Reads up to the size fstat gave; bytes appended to the file meanwhile are left out.
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastError(n < 0 ? FromErrno(errno) : 30);  // 30: the file was shorter than its size
      std::free(data);
      ::close(fd);
      return false;
    }
    got += static_cast<uint64_t>(n);
  }
  ::close(fd);
  std::free(out.data);
  out.data = data;
  out.size = size;
  return true;
}
}  // namespace detail

namespace {
using detail::WriteAll;

// Closes fd and removes the file it was written to, keeping the first failure's last error.
bool Abandon(int fd, const std::string& path) {
  // Taken first, because close and unlink may change errno. Callers pass -1 when the descriptor is
  // already closed.
  const uint32_t error = FromErrno(errno);
  if (fd >= 0) ::close(fd);
  ::unlink(path.c_str());
  SetLastError(error);
  return false;
}
}  // namespace

Buffer::~Buffer() {
  std::free(data);
}

// The caller now owns the block and must give it to std::free, since it came from malloc.
uint8_t* Buffer::Release() {
  uint8_t* p = data;
  data = nullptr;
  size = 0;
  return p;
}

bool ReadWholeFile(std::string_view path, Buffer& out, uint64_t maxBytes) {
  if (!detail::UsablePath(path)) return false;
  // Non-blocking, so naming a FIFO cannot hang the caller.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return detail::FailErrno();
  // A folder also opens read-only without error; it is refused here with 5.
  return detail::ReadOpenFile(fd, out, maxBytes);
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size, bool durable,
                     uint32_t mode) {
  if (!detail::UsablePath(path)) return false;
  if (data == nullptr && size > 0) {
    SetLastError(87);
    return false;
  }
  const size_t slash = path.rfind('/');
  // The slash stays with the folder: "data/a.txt" splits into "data/" and "a.txt", while plain
  // "a.txt" leaves the folder empty. Keeping the temporary file beside its target matters because
  // rename cannot cross file systems.
  const std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    SetLastError(87);
    return false;
  }
  std::string temp;
  int fd = -1;
  // A taken name moves on to the next counter value; any other error ends the loop at once.
  for (int tries = 0; fd < 0 && tries < detail::kTempNameTries; ++tries) {
    temp = std::string(folder) + detail::TempFileName(name);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                static_cast<mode_t>(mode & 07777));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return detail::FailErrno();
  if (!WriteAll(fd, data, size)) return Abandon(fd, temp);
  // Flushed before the rename, so the target name does not come to stand for contents still
  // waiting to be written.
  if (durable && ::fdatasync(fd) != 0) return Abandon(fd, temp);
  // Errors of delayed writes (NFS, quota) show up only here.
  if (::close(fd) != 0) return Abandon(-1, temp);
  // Until this succeeds, readers of path see the old file whole.
  if (::rename(temp.c_str(), std::string(path).c_str()) != 0) return Abandon(-1, temp);
  return true;
}

bool AppendToFile(std::string_view path, const void* data, size_t size) {
  if (!detail::UsablePath(path)) return false;
  const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return detail::FailErrno();
  const bool ok = WriteAll(fd, data, size);
  // Saved before close so that the write's error is the one reported; a close error counts only
  // when the write succeeded.
  const uint32_t error = ok ? 0 : FromErrno(errno);
  if (::close(fd) != 0 && ok) return detail::FailErrno();
  if (!ok) SetLastError(error);
  return ok;
}

bool CreateFileExclusive(std::string_view path, const void* data, size_t size) {
  if (!detail::UsablePath(path)) return false;
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // An existing file gives 80 here, not the 183 of FromErrno, so callers can tell a lost race
    // from other failures.
    SetLastError(errno == EEXIST ? 80 : FromErrno(errno));
    return false;
  }
  // A file that got only part of its content is removed: the next first reader writes it again.
  if (!WriteAll(fd, data, size)) return Abandon(fd, p);
  if (::close(fd) != 0) return Abandon(-1, p);
  return true;
}

bool DeleteFile(std::string_view path) {
  if (!detail::UsablePath(path)) return false;
  const std::string p(path);
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder is removed as a link and a dangling one
  // can be deleted too.
  if (::lstat(p.c_str(), &st) != 0) return detail::FailErrno();
  if (S_ISDIR(st.st_mode)) {
    SetLastError(5);
    return false;
  }
  if (::unlink(p.c_str()) != 0) return detail::FailErrno();
  return true;
}

bool FileExists(std::string_view path) {
  if (!detail::UsablePath(path)) return false;
  // access follows links: a dangling link counts as missing, and a folder counts as existing.
  if (::access(std::string(path).c_str(), F_OK) != 0) return detail::FailErrno();
  return true;
}

bool IsDirectory(std::string_view path) {
  FileStat st;
  return Stat(path, st) && st.isDir;
}

bool IsRegularFile(std::string_view path) {
  FileStat st;
  return Stat(path, st) && st.isRegular;
}

int64_t FileSize(std::string_view path) {
  FileStat st;
  if (!Stat(path, st)) return -1;
  if (!st.isRegular) {
    SetLastError(5);
    return -1;
  }
  return static_cast<int64_t>(st.size);
}

bool Stat(std::string_view path, FileStat& out) {
  if (!detail::UsablePath(path)) return false;
  const std::string p(path);
  struct stat st {};
  // Follows links, so kind, size and inode are the target's; only isLink describes the path
  // itself. On failure out stays as it was.
  if (::stat(p.c_str(), &st) != 0) return detail::FailErrno();
  struct stat lst {};
  out.isLink = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  out.isDir = S_ISDIR(st.st_mode);
  out.isRegular = S_ISREG(st.st_mode);
  out.size = static_cast<uint64_t>(st.st_size);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}
}  // namespace nkos
