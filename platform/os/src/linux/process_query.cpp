// Finding processes by image name, stopping them, and the TCP port a process has open, all read
// from /proc.
#include <arpa/inet.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsProcess.h"

namespace nkos {
namespace {
// Each question is answered from the /proc/<pid> directories at the moment of the call, and
// nothing is cached between calls. The name search walks the numeric entries of /proc and compares
// each program's base name with the wanted one. The port lookup joins two lists on the socket
// inode: the sockets behind a process's descriptors and the rows of the TCP table it sees. The
// helpers hand back empty results or an error number, and the public functions turn failures into
// the last error.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name of the program a process runs: its exe link, else argv[0]. Never "comm", which
// the kernel cuts to 15 characters.
std::string ImageNameOf(const std::string& procDir) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink((procDir + "/exe").c_str(), buf, sizeof buf);
  // readlink adds no terminator and does not report a cut path, so a result that fills the buffer
  // counts as unusable and argv[0] is tried instead.
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
    std::string exe(buf, static_cast<size_t>(n));
    // The kernel adds this suffix once the running binary has been unlinked or replaced:
    // "/opt/x/srv (deleted)" must still give "srv".
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    return BaseName(exe);
  }
  std::ifstream cmdline(procDir + "/cmdline", std::ios::binary);
  std::string argv0;
  // Arguments in cmdline end with a zero byte, so reading up to the first one gives argv[0]. A
  // kernel thread has an empty cmdline, the read fails, and the name stays empty.
  if (!cmdline || !std::getline(cmdline, argv0, '\0')) return {};
  return BaseName(argv0);
}

// Accepts digits only, which filters out /proc entries such as "self" and "net". The limit is
// checked after every digit, so v cannot overflow however long the text is; 2147483648 is refused.
// *pid is written only on success.
bool ParsePid(const char* text, uint32_t* pid) {
  uint64_t v = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > INT_MAX) return false;
  }
  *pid = static_cast<uint32_t>(v);
  return true;
}

// kill(0) and negative pids would signal whole process groups.
bool IsSinglePid(uint32_t pid) {
  // Above INT_MAX the cast to pid_t would turn negative: 4294967295 would become -1.
  return pid > 0 && pid <= static_cast<uint32_t>(INT_MAX);
}

// Descriptor links of sockets read "socket:[12345]"; the numbers are collected. *error is written
// only when the folder cannot be opened, so the caller must set it to 0 first.
std::unordered_set<uint64_t> SocketInodesOf(const std::string& procDir, uint32_t* error) {
  std::unordered_set<uint64_t> inodes;
  const std::string fdDir = procDir + "/fd";
  DIR* dir = ::opendir(fdDir.c_str());
  if (dir == nullptr) {
    *error = FromErrno(errno);
    return inodes;
  }
  while (const dirent* e = ::readdir(dir)) {
    char link[64];
    const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, link, sizeof link - 1);
    // "." and ".." are no links and end up here, as does a descriptor closed since it was listed.
    if (n <= 0) continue;
    link[n] = '\0';
    unsigned long long inode = 0;
    if (std::sscanf(link, "socket:[%llu]", &inode) == 1) inodes.insert(inode);
  }
  ::closedir(dir);
  return inodes;
}

struct TcpRow {
  uint32_t localAddr, localPort, remoteAddr, remotePort;  // addresses in network order as numbers
  // Joins a row to a descriptor; 0 where no socket owns the row any more, as in TIME_WAIT.
  uint64_t inode;
};

// The table covers the whole network namespace of the process, not just its own sockets, so rows
// still have to be matched by inode.
std::vector<TcpRow> ReadTcpTable(const std::string& procDir) {
  std::vector<TcpRow> rows;
  std::ifstream in(procDir + "/net/tcp");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    unsigned la = 0, lp = 0, ra = 0, rp = 0, state = 0, uid = 0;
    unsigned long long inode = 0;
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
    if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u %*u %llu", &la,
                    &lp, &ra, &rp, &state, &uid, &inode) != 7) {
      continue;
    }
    // The kernel prints the raw network-order word; ntohl gives the number the table sorts by.
    rows.push_back({ntohl(la), lp, ntohl(ra), rp, inode});
  }
  return rows;
}
}  // namespace

// The pids come back in ascending order. An empty list is also the answer to an empty name or no
// match; only a failure to open /proc sets the last error here.
std::vector<uint32_t> FindProcessesByImageName(std::u16string_view name, bool ignoreCase) {
  std::vector<uint32_t> pids;
  if (name.empty()) return pids;
  const std::string wanted = NkStringUtils::ToUtf8(name);
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    SetLastError(FromErrno(errno));
    return pids;
  }
  while (const dirent* e = ::readdir(proc)) {
    uint32_t pid = 0;
    if (!ParsePid(e->d_name, &pid)) continue;
    const std::string image = ImageNameOf(std::string("/proc/") + e->d_name);
    if (image.empty()) continue;  // gone, a kernel thread, or a zombie
    if (ignoreCase ? NkStringUtils::AsciiEqualNoCase(image, wanted) : image == wanted)
      pids.push_back(pid);
  }
  ::closedir(proc);
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool TerminateProcess(uint32_t pid) {
  if (!IsSinglePid(pid)) {
    SetLastError(87);
    return false;
  }
  // Success means the signal was sent, not that the process has ended: it may handle or ignore
  // SIGTERM.
  if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) {
    SetLastError(errno == ESRCH ? 87 : 5);
    return false;
  }
  return true;
}

bool GetProcessTcpPort(uint32_t pid, uint16_t* port) {
  if (!IsSinglePid(pid) || port == nullptr) {
    SetLastError(87);
    return false;
  }
  const std::string procDir = "/proc/" + std::to_string(pid);
  uint32_t error = 0;
  const std::unordered_set<uint64_t> inodes = SocketInodesOf(procDir, &error);
  if (error != 0) {
    SetLastError(error);
    return false;
  }
  std::vector<TcpRow> rows = ReadTcpTable(procDir);
  std::sort(rows.begin(), rows.end(), [](const TcpRow& a, const TcpRow& b) {
    return std::tie(a.localAddr, a.localPort, a.remoteAddr, a.remotePort) <
           std::tie(b.localAddr, b.localPort, b.remoteAddr, b.remotePort);
  });
  for (const TcpRow& r : rows) {
    if (r.inode != 0 && inodes.count(r.inode) != 0) {
      *port = static_cast<uint16_t>(r.localPort);
      return true;
    }
  }
  SetLastError(1168);
  return false;
}
}  // namespace nkos
