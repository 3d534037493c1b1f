// Answers, shell commands and Python's local time for the project content tests.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "ContentTestKit.h"
#include "nkfcu/NkHostApi.h"

namespace nkwstest {

std::string TakeText(char* answer) {
  if (answer == nullptr) return "NULL";
  std::string s(answer);
  nkFreeMem(answer);
  return s;
}

std::string Run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += " exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return out;
}

std::string PythonLocalTime(int64_t t) {
  return Run(
      "python3 -c 'import time; print(time.strftime(\"%Y-%m-%d %H:%M:%S\", "
      "time.localtime(" +
      std::to_string(t) + ")))'");
}

int64_t PythonMkTime(const std::string& text) {
  return std::atoll(Run("python3 -c 'import time; print(int(time.mktime(time.strptime(\"" + text +
                        "\", \"%Y-%m-%d %H:%M:%S\"))))'")
                        .c_str());
}

}  // namespace nkwstest
