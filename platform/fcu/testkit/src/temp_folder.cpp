// Fresh temporary folders for tests.
#include "nkfcu/testkit/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <system_error>

namespace nktest {

// Makes a uniquely named folder and deletes it with its content when the object goes.
TempFolder::TempFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);  // TMPDIR, else /tmp
  if (ec) base = "/tmp";
  std::filesystem::create_directories(base, ec);
  std::string pattern = (base / "nktest-XXXXXX").string();
  // mkdtemp replaces the X characters inside pattern, which then holds the real path.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make a temporary folder under " << base;
    return;
  }
  m_path = pattern;
}

TempFolder::~TempFolder() {
  // Empty after a failed creation, when there is nothing to remove.
  if (m_path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

}  // namespace nktest
