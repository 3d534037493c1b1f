// The owner of a process (/proc/<pid> belongs to its effective user) and its listening socket
// (/proc/<pid>/net/tcp rows in state 0A whose inode is among the process's descriptors).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "nkos/NkOs.h"
#include "nkos/NkOsProcessOwner.h"

namespace nkos {
namespace {

constexpr unsigned kTcpListen = 0x0A;

// Kernel process ids are positive ints, so 0 and values above INT_MAX are refused before a /proc
// path is built.
bool ValidPid(uint32_t pid) {
  return pid > 0 && pid <= static_cast<uint32_t>(INT_MAX);
}

}  // namespace

bool IsOwnProcess(uint32_t pid) {
  if (!ValidPid(pid)) return false;
  struct stat st {};
  // A process that has already gone has no folder here and counts as not ours.
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return false;
  return st.st_uid == ::geteuid();
}

bool GetProcessListenPort(uint32_t pid, uint16_t* port) {
  if (!ValidPid(pid) || port == nullptr) {
    SetLastError(87);
    return false;
  }
  const std::string procDir = "/proc/" + std::to_string(pid);
  std::unordered_set<unsigned long long> inodes;
  DIR* dir = ::opendir((procDir + "/fd").c_str());
  if (dir == nullptr) {
    SetLastError(FromErrno(errno));
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    char link[64];
    // readlinkat adds no terminator, hence the spare byte; "." and ".." are not links, so they
    // fail and are skipped.
    const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, link, sizeof link - 1);
    if (n <= 0) continue;
    link[n] = '\0';
    unsigned long long inode = 0;
    if (std::sscanf(link, "socket:[%llu]", &inode) == 1) inodes.insert(inode);
  }
  ::closedir(dir);
  // Lists the sockets of the process's whole network namespace, so the inodes gathered above pick
  // out its own rows.
  std::ifstream in(procDir + "/net/tcp");
  std::string line;
  std::getline(in, line);  // header
  bool found = false;
  std::tuple<unsigned, unsigned> best{};
  while (std::getline(in, line)) {
    unsigned la = 0, lp = 0, state = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), " %*u: %8X:%4X %*8X:%*4X %2X %*X:%*X %*X:%*X %*X %*u %*u %llu",
                    &la, &lp, &state, &inode) != 4) {
      continue;
    }
    if (state != kTcpListen || inode == 0 || inodes.count(inode) == 0) continue;
    const std::tuple<unsigned, unsigned> key{__builtin_bswap32(la), lp};
    if (!found || key < best) best = key;
    found = true;
  }
  // A table that could not be opened ends here too, with *port untouched.
  if (!found) {
    SetLastError(1168);
    return false;
  }
  *port = static_cast<uint16_t>(std::get<1>(best));
  return true;
}

}  // namespace nkos
