// Small helpers of the OS tests: a fresh folder as UTF-8 text and whole-file text access.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "nkfcu/testkit/TempFolder.h"

namespace nkos_test {
// The testkit's fresh folder, with the plain UTF-8 strings the nkos calls take.
class TempDir {
 public:
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  nktest::TempFolder m_folder;
  std::string m_path = m_folder.Path().string();
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// Every name in a folder, hidden ones included (ScanDir hides temporary files).
inline std::set<std::string> RawNames(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}
}  // namespace nkos_test
