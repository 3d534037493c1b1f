// Running a shell command and reading its output.
#include <sys/wait.h>

#include <cstdio>

#include "nkfcu/testkit/RunCommand.h"

namespace nktest {

// Runs a shell command, reads its output to the end and then judges the exit status.
std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A shell killed by a signal has no exit status, so its text ends in " exit -1".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += " exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return out;
}

}  // namespace nktest
