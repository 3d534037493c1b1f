// A fresh folder under TMPDIR (each test process has its own), removed with its content at
// scope end. Links inside are removed, never followed.
#pragma once
#include <filesystem>
#include <string_view>

namespace nktest {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(std::string_view relative) const { return m_path / relative; }

 private:
  std::filesystem::path m_path;
};

}  // namespace nktest
