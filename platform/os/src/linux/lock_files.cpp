// Lock files: the lock folder (NORKA_LOCK_DIR, else a private folder under /tmp), the escaping of
// lock names into file names, and bounded flock waits. Lock files are never deleted: deleting one
// under a waiter would split the lock in two.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "lock_files.h"
#include "monotonic.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"

namespace nkos {
namespace detail {
namespace {
// Makes every missing level of an absolute folder path.
bool MakeFolderChain(const std::string& folder, mode_t mode) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string level = folder.substr(0, pos);
    if (::mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

struct FolderChoice {
  std::string folder;  // without the final "/"
  bool fromEnv;
};

// Chosen once for the process, like every other setting read from the environment. Never
// destroyed: threads that still take locks while the process exits (workers the exit has not
// stopped yet) must find it.
const FolderChoice& ChosenFolder() {
  static const FolderChoice* const choice = [] {
    const char* env = std::getenv("NORKA_LOCK_DIR");
    if (env != nullptr && *env != '\0') {
      std::string folder = env;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return new FolderChoice{folder, true};
    }
    return new FolderChoice{"/tmp/norka-locks-" + std::to_string(::getuid()), false};
  }();
  return *choice;
}

// The lock folder, ending "/", made when missing (again, should someone remove it); "" with the
// last error set when unusable.
std::string LockFolder() {
  const FolderChoice& c = ChosenFolder();
  if (c.fromEnv) {
    // A folder shared by several users is theirs to set up; only make it when missing.
    if (!MakeFolderChain(c.folder, 0700)) {
      SetLastError(FromErrno(errno));
      return {};
    }
    struct stat st {};
    if (::stat(c.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(3);
      return {};
    }
    return c.folder + "/";
  }
  if (::mkdir(c.folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(FromErrno(errno));
    return {};
  }
  // Anyone may create names under /tmp: only a real folder of our own is trusted.
  struct stat st {};
  if (::lstat(c.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    SetLastError(5);
    return {};
  }
  return c.folder + "/";
}

bool IsKeptByte(unsigned char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || (c == '.' && !first);
}

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}
}  // namespace

int OpenLockFile(std::u16string_view name) {
  if (name.empty()) {
    SetLastError(87);
    return -1;
  }
  const std::string folder = LockFolder();
  if (folder.empty()) return -1;
  const std::string path = folder + NamedLock::LockFileName(name);
  // Read-only is enough for flock, and lets users of a shared folder lock each other's files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) SetLastError(FromErrno(errno));
  return fd;
}

bool FlockWithTimeout(int fd, int op, uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) {
    while (::flock(fd, op) != 0) {
      if (errno != EINTR) {
        SetLastError(FromErrno(errno));
        return false;
      }
    }
    return true;
  }
  const uint64_t deadline = MonotonicNs() + uint64_t{timeoutMs} * 1000000u;
  uint32_t pause = 1;
  for (;;) {
    if (::flock(fd, op | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      SetLastError(FromErrno(errno));
      return false;
    }
    const uint32_t left = MsUntil(deadline);
    if (left == 0) {
      SetLastError(1460);
      return false;
    }
    Sleep(std::min(pause, left));
    // Short pauses: a waiter that sleeps long loses every hand-over to busier waiters and can
    // starve past its time-out while the lock is never idle.
    pause = std::min<uint32_t>(pause * 2, 4);
  }
}
}  // namespace detail

std::string NamedLock::LockFileName(std::u16string_view name) {
  const std::string utf8 = NkStringUtils::ToUtf8(name);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (detail::IsKeptByte(c, i == 0)) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 15]);
    }
  }
  if (escaped.size() > 200) {
    // Keep a readable head, never cutting an escape, and make the rest unique by a hash.
    size_t cut = 150;
    if (escaped[cut - 1] == '%') {
      cut -= 1;
    } else if (escaped[cut - 2] == '%') {
      cut -= 2;
    }
    const uint64_t h = detail::Fnv1a64(utf8);
    escaped.resize(cut);
    escaped.push_back('~');
    for (int shift = 60; shift >= 0; shift -= 4) escaped.push_back(kHex[(h >> shift) & 15]);
  }
  return escaped + ".lock";
}
}  // namespace nkos
