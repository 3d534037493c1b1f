// listen_probe: a test program that waits a given time, listens on 127.0.0.1 (port chosen by the
// system), prints "port N", and exits 0 on SIGTERM. With --report FILE it also writes the port
// and its open descriptors ("fds 0 1 2 3") to FILE, replaced atomically, since a hidden start
// sends its output to /dev/null.
//   listen_probe [--delay MS] [--report FILE]
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string OpenDescriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return list;
  const int own = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (std::atoi(e->d_name) == own) continue;
    if (!list.empty()) list += ' ';
    list += e->d_name;
  }
  closedir(dir);
  return list;
}

bool WriteReport(const std::string& path, const std::string& text) {
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs(text.c_str(), f) >= 0;
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename(temp.c_str(), path.c_str()) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  long delayMs = 0;
  std::string report;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--delay") == 0) {
      delayMs = std::atol(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--report") == 0) {
      report = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: listen_probe [--delay MS] [--report FILE]\n");
      return 2;
    }
  }
  // SIGTERM is taken synchronously below, so it must not end the process before that.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, nullptr);

  if (delayMs > 0) usleep(static_cast<useconds_t>(delayMs) * 1000u);
  const std::string fds = OpenDescriptors();  // before our own socket and report file

  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(sock, 4) != 0 || getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen_probe");
    return 1;
  }
  const std::string text = "port " + std::to_string(ntohs(addr.sin_port)) + "\nfds " + fds + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  if (!report.empty() && !WriteReport(report, text)) return 1;

  int sig = 0;
  while (sigwait(&term, &sig) != 0 || sig != SIGTERM) {
  }
  close(sock);
  return 0;
}
