// What the core's tests share: the install folder made before the first core call, a folder per
// test, and small helpers around references and error handles.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nkcore/nkcore.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkStringUtils.h"
#include "nktest/Handles.h"

namespace coretest {

// nkGetInstallPath reads NORKA_HOME once: the install folder must exist before any test runs.
class InstallEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { nktest::TestInstall::Init(); }
};
inline ::testing::Environment* const kInstall =
    ::testing::AddGlobalTestEnvironment(new InstallEnvironment);

// A fresh folder inside the install folder for one test.
inline std::filesystem::path Folder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
  for (auto& c : test)
    if (c == '/') c = '_';
  std::filesystem::path p = nktest::TestInstall::Init().Root() / "t" / test / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// Releases a core object at scope end.
template <class T>
class Ref {
 public:
  explicit Ref(T* p = nullptr) : m_p(p) {}
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void reset(T* p = nullptr) {
    if (m_p) m_p->Release();
    m_p = p;
  }
  T** out() {
    reset();
    return &m_p;
  }

 private:
  T* m_p;
};

inline std::string U8(const NkWChar* s) {
  return s ? NkStringUtils::ToUtf8(s) : std::string("(null)");
}
inline std::u16string U16(const std::string& s) {
  return NkStringUtils::FromUtf8(s);
}

// "code text" of an object's status, for readable expectations.
inline std::string Status(const CNkObject* o) {
  return o ? std::to_string(o->GetErrorCode()) + " " + U8(o->GetErrorMsg()) : "(none)";
}

// A connection through the pool; fails the test when there is none.
inline CNkThreadDBDataSource* Connect(const std::string& name) {
  nktest::HandleGuard err;
  CNkThreadDBDataSource* c =
      CConnectionPool::CreateInstance(true)->GetConnection(name.c_str(), err.Out());
  EXPECT_NE(c, nullptr) << name << ": " << U8(nktest::InspectHandle(err.Get()).text.c_str());
  return c;
}

}  // namespace coretest
