// What the project content tests share: answers as texts, a shell command's output, and the
// time texts of Python's time module as the outside reference of local time.
#pragma once
#include <cstdint>
#include <string>

namespace nkwstest {
// The answer's text, freed; "NULL" for NULL.
std::string TakeText(char* answer);
// Standard output of a shell command without its final line breaks; "exit <n>" appended when it
// fails.
std::string Run(const std::string& command);
// time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(t)) in this process's TZ.
std::string PythonLocalTime(int64_t t);
// int(time.mktime(time.strptime(text, "%Y-%m-%d %H:%M:%S"))) in this process's TZ.
int64_t PythonMkTime(const std::string& text);
}  // namespace nkwstest
