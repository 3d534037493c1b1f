// The process's one debug sink: NORKA_DEBUG_LOG when set, else the target the core names. Lines
// are "YYYY-MM-DD hh:mm:ss.mmm [tid] text" in local time; a folder target gets one file a day
// ("nkdebug_YYYYMMDD.log"), each capped at 64 MiB so a chatty trace cannot fill the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "nkos/NkOs.h"

namespace nkos {
namespace {
constexpr uint64_t kDailyFileCap = 64ull << 20;

enum class SinkKind { Off, Stderr, File, Folder };

struct Sink {
  std::mutex mutex;
  bool fromEnv = false;  // NORKA_DEBUG_LOG overrides whatever the core asks for
  SinkKind kind = SinkKind::Off;
  std::string path;
  int fd = -1;
  int day = -1;  // YYYYMMDD of the open daily file
  uint64_t size = 0;
};

std::atomic<bool> g_enabled{false};

void Configure(Sink& s, std::string_view target) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.day = -1;
  s.size = 0;
  s.path.assign(target);
  if (target.empty()) {
    s.kind = SinkKind::Off;
  } else if (target == "stderr") {
    s.kind = SinkKind::Stderr;
  } else if (target.back() == '/') {
    s.kind = SinkKind::Folder;
  } else {
    s.kind = SinkKind::File;
  }
  g_enabled.store(s.kind != SinkKind::Off, std::memory_order_relaxed);
}

// Never destroyed: threads may still write while static destructors run at exit.
Sink& TheSink() {
  static Sink* sink = [] {
    auto* s = new Sink;
    if (const char* env = std::getenv("NORKA_DEBUG_LOG"); env != nullptr && *env != '\0') {
      s->fromEnv = true;
      Configure(*s, env);
    }
    return s;
  }();
  return *sink;
}

// Makes the sink exist (and read the environment) before the first DebugEnabled() call.
[[maybe_unused]] const bool g_sinkReady = (TheSink(), true);

void AppendNumber(std::string& out, long value, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (int n = static_cast<int>(res.ptr - buf); n < width; ++n) out.push_back('0');
  out.append(buf, res.ptr);
}

// The descriptor to write to, with the daily file of a folder target opened or switched.
int TargetFd(Sink& s, const tm& local, size_t lineBytes) {
  switch (s.kind) {
    case SinkKind::Off:
      return -1;
    case SinkKind::Stderr:
      return STDERR_FILENO;
    case SinkKind::File:
      if (s.fd < 0) s.fd = ::open(s.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      return s.fd;
    case SinkKind::Folder:
      break;
  }
  const int day = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
  if (day != s.day || s.fd < 0) {
    if (s.fd >= 0) ::close(s.fd);
    std::string file = s.path + "nkdebug_";
    AppendNumber(file, day, 8);
    file += ".log";
    s.fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    s.day = day;
    struct stat st {};
    s.size = (s.fd >= 0 && ::fstat(s.fd, &st) == 0) ? static_cast<uint64_t>(st.st_size) : 0;
  }
  if (s.fd < 0 || s.size + lineBytes > kDailyFileCap) return -1;
  s.size += lineBytes;
  return s.fd;
}
}  // namespace

bool DebugEnabled() {
  return g_enabled.load(std::memory_order_relaxed);
}

void SetDebugSink(std::string_view target) {
  Sink& s = TheSink();
  std::lock_guard lock(s.mutex);
  if (s.fromEnv) return;
  Configure(s, target);
}

void DebugOutput(std::string_view utf8Line) {
  if (!DebugEnabled()) return;
  const int savedErrno = errno;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // One line per call: a caller's own line end is dropped, since the sink adds one.
  while (!utf8Line.empty() && (utf8Line.back() == '\n' || utf8Line.back() == '\r')) {
    utf8Line.remove_suffix(1);
  }
  std::string line;
  line.reserve(utf8Line.size() + 40);
  AppendNumber(line, local.tm_year + 1900, 4);
  line += '-';
  AppendNumber(line, local.tm_mon + 1, 2);
  line += '-';
  AppendNumber(line, local.tm_mday, 2);
  line += ' ';
  AppendNumber(line, local.tm_hour, 2);
  line += ':';
  AppendNumber(line, local.tm_min, 2);
  line += ':';
  AppendNumber(line, local.tm_sec, 2);
  line += '.';
  AppendNumber(line, ts.tv_nsec / 1000000, 3);
  line += " [";
  AppendNumber(line, static_cast<long>(CurrentThreadId()), 0);
  line += "] ";
  line.append(utf8Line);
  line += '\n';

  Sink& s = TheSink();
  std::lock_guard lock(s.mutex);
  const int fd = TargetFd(s, local, line.size());
  if (fd >= 0) {
    // One write keeps lines of several processes sharing a file from interleaving.
    [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  }
  errno = savedErrno;
}
}  // namespace nkos
