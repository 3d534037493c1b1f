// TestInstall: the install folder of a test process with an empty registry.
#include "nkcore/testkit/TestInstall.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "nkcore/testkit/RegistryBuilder.h"

namespace nktest {

TestInstall::TestInstall() {
  // TMPDIR is the test process's own folder, so one fixed name per process is enough.
  m_root = std::filesystem::temp_directory_path() / ("install-" + std::to_string(::getpid()));
  std::filesystem::remove_all(m_root);
  std::filesystem::create_directories(m_root);
  ::setenv("NORKA_HOME", m_root.c_str(), 1);
  std::ofstream out(m_root / "NorkaCore.json", std::ios::binary);
  out << RegistryBuilder().Text();
  if (!out) throw std::runtime_error("cannot write the test registry");
}

TestInstall& TestInstall::Init() {
  static TestInstall* install = [] {
    auto* made = new TestInstall();
    // Every test runs in its own process; without this each one leaves its install (up to 50 MB) behind.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Init().m_root, ignored);
    });
    return made;
  }();
  return *install;
}

std::filesystem::path TestInstall::MakeFolder(const std::string& relative) const {
  std::filesystem::path p = m_root / relative;
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace nktest
