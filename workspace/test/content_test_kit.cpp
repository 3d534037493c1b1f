// Answers, shell commands and Python's local time for the project content tests.
#include <cstdio>
#include <cstdlib>

#include "ContentTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/testkit/RunCommand.h"

namespace nkwstest {

// A null answer becomes the text NULL, so callers get a string either way. Otherwise the text is
// copied first, because nkFreeMem ends the life of the buffer; the caller must not use the pointer
// afterwards.
std::string TakeText(char* answer) {
  if (answer == nullptr) return "NULL";
  std::string s(answer);
  nkFreeMem(answer);
  return s;
}

std::string Run(const std::string& command) {
  return nktest::RunCommand(command);
}

std::string PythonLocalTime(int64_t t) {
  return Run(
      "python3 -c 'import time; print(time.strftime(\"%Y-%m-%d %H:%M:%S\", "
      "time.localtime(" +
      std::to_string(t) + ")))'");
}

// atoll gives 0 when Python prints no number, as for text that does not match the format.
int64_t PythonMkTime(const std::string& text) {
  return std::atoll(Run("python3 -c 'import time; print(int(time.mktime(time.strptime(\"" + text +
                        "\", \"%Y-%m-%d %H:%M:%S\"))))'")
                        .c_str());
}

}  // namespace nkwstest
