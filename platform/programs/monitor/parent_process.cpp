// Reads the parent id from /proc/self/stat: "pid (name) state ppid ...". The name may hold blanks
// and parentheses, so the fields are counted from the last ')'.
#include "parent_process.h"

#include <fstream>
#include <sstream>
#include <string>

int64_t ParentProcessId() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return -1;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  int64_t ppid = -1;
  if (!(fields >> state >> ppid)) return -1;
  return ppid;
}
