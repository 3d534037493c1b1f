// The install folder of a test process: a fresh folder with NORKA_HOME pointing at it and an
// empty registry ("NorkaCore.json", debug log off). Made once per test binary, before the first
// core call (nkGetInstallPath reads NORKA_HOME once).
#pragma once
#include <filesystem>
#include <string>

namespace nktest {

class TestInstall {
 public:
  static TestInstall& Init();
  std::filesystem::path Root() const { return m_root; }
  // Root() / relative, created with its parents.
  std::filesystem::path MakeFolder(const std::string& relative) const;

 private:
  TestInstall();
  std::filesystem::path m_root;
};

}  // namespace nktest
