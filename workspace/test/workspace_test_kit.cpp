// jq and small file helpers of the workspace tests.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "WorkspaceTestKit.h"

namespace nkwstest {

// With fromFile set, text is the path of the input; otherwise it is the JSON itself, written to a
// file named after the process id that the next such call overwrites. Several results stay on
// separate lines, and only the newlines at the end are cut.
std::string Jq(const std::string& filter, const std::string& text, bool fromFile) {
  std::string input = text;
  if (!fromFile) {
    const fs::path tmp = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                         ("jq_input_" + std::to_string(getpid()) + ".json");
    WriteText(tmp, text);
    input = tmp.string();
  }
  const std::string command = "jq -c '" + filter + "' '" + input + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "jq failed";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  // The command drops jq's error output, so the exit status alone tells a bad filter or bad JSON
  // from an empty result.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "jq failed";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is there for whoever
  // opens the file next, as jq does in Jq.
  std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CodeOf(char* answer) {
  const nktest::Answer a = nktest::TakeAnswer(answer);
  return nktest::ErrorCodeOf(a);
}

}  // namespace nkwstest
