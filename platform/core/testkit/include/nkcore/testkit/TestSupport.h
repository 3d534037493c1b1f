// What the tests over the core share in every layer: the install folder made before the first core
// call, a fresh folder per test, the reference holder of the core objects, and UTF-8 of a core
// text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkStringUtils.h"

namespace nktest {

// nkGetInstallPath reads NORKA_HOME once: the install folder must exist before any test runs.
class InstallEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TestInstall::Init(); }
};
inline ::testing::Environment* const kInstall =
    ::testing::AddGlobalTestEnvironment(new InstallEnvironment);

// A fresh folder inside the install folder for the running test.
inline std::filesystem::path Folder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
  for (auto& c : test)
    if (c == '/') c = '_';
  std::filesystem::path p = TestInstall::Init().Root() / "t" / test / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

inline std::string U8(const NkWChar* s) {
  return s ? NkStringUtils::ToUtf8(s) : std::string("(null)");
}

}  // namespace nktest
