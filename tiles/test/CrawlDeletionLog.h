// The log the deleting process of the crawl test appends and its crawling processes read: one
// line per event, written with one append each, times on the machine's monotonic clock (shared by
// all processes) in nanoseconds.
//   begin <ns>          a deletion is about to start
//   end <ns> <objId>    the deletion of building <objId> has committed (and its call returned)
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace crawltest {

inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline bool AppendLine(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

struct Deletion {
  int64_t begin = 0;
  int64_t end = 0;  // 0 while it runs
  int objId = 0;
};

// The deletions read so far; Refresh reads the complete lines appended since.
class DeletionLog {
 public:
  explicit DeletionLog(std::string file) : m_file(std::move(file)) {}
  void Refresh() {
    std::FILE* f = std::fopen(m_file.c_str(), "rb");
    if (f == nullptr) return;
    std::fseek(f, static_cast<long>(m_offset), SEEK_SET);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) m_pending.append(buf, n);
    std::fclose(f);
    size_t nl;
    while ((nl = m_pending.find('\n')) != std::string::npos) {
      const std::string line = m_pending.substr(0, nl);
      m_offset += nl + 1;
      m_pending.erase(0, nl + 1);
      long long t = 0;
      int id = 0;
      if (std::sscanf(line.c_str(), "begin %lld", &t) == 1) {
        m_deletions.push_back({t, 0, 0});
      } else if (std::sscanf(line.c_str(), "end %lld %d", &t, &id) == 2 && !m_deletions.empty()) {
        m_deletions.back().end = t;
        m_deletions.back().objId = id;
      }
    }
    m_pending.clear();  // a cut last line is read again from m_offset next time
  }
  const std::vector<Deletion>& Deletions() const { return m_deletions; }
  // True when the database did not change from `from` to `to`: every deletion that began by `to`
  // had returned before `from`. Valid once the log was refreshed after `to`.
  bool UnchangedBetween(int64_t from, int64_t to) const {
    for (const Deletion& d : m_deletions)
      if (d.begin <= to && (d.end == 0 || d.end >= from)) return false;
    return true;
  }

 private:
  std::string m_file;
  size_t m_offset = 0;
  std::string m_pending;
  std::vector<Deletion> m_deletions;
};

}  // namespace crawltest
