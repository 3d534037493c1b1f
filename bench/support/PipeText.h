// The standard output of a shell command line, read whole: how the benchmarks run their floors
// in the reference programs (the sqlite3 shell, curl).
#pragma once
#include <cstdio>
#include <string>

namespace nkbench {

inline std::string PipeText(const std::string& line) {
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace nkbench
