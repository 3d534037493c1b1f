// A shell command run by a test for an outside tool's verdict (jq, sqlite3, node, projinfo).
#pragma once
#include <string>

namespace nktest {
// Standard output of `sh -c command` with its final line breaks cut; " exit <n>" is appended when
// the command fails.
std::string RunCommand(const std::string& command);
}  // namespace nktest
