// What the tests of the tile service over real model databases share: the install folder made
// before the first core call, a fresh folder per test, a registry entry per fixture, and small
// helpers around texts, references and parsed JSON answers.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "nkcore/nkcore.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nktest/Handles.h"

namespace tilestest {

using Json = nlohmann::ordered_json;

// nkGetInstallPath reads NORKA_HOME once: the install folder must exist before any test runs.
class InstallEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { nktest::TestInstall::Init(); }
};
inline ::testing::Environment* const kInstall =
    ::testing::AddGlobalTestEnvironment(new InstallEnvironment);

// A fresh folder inside the install folder for the running test.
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

inline std::string U8(const NkWChar* s) {
  return s ? NkStringUtils::ToUtf8(s) : std::string("(null)");
}

// Releases a core object at scope end.
template <class T>
class Ref {
 public:
  explicit Ref(T* p = nullptr) : m_p(p) {}
  ~Ref() {
    if (m_p) m_p->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p;
};

// A text answer freed with nkFreeMem at scope end.
template <class CharT>
class Answer {
 public:
  explicit Answer(CharT* p = nullptr) : m_p(p) {}
  ~Answer() { nkFreeMem(m_p); }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  CharT* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  CharT* m_p;
};

// The answer parsed; a test failure (and null) when it does not parse.
inline Json Parse(const char* text) {
  Json j;
  std::string err;
  if (text == nullptr) {
    ADD_FAILURE() << "no answer";
    return j;
  }
  if (!NkParseJson(text, j, err)) ADD_FAILURE() << err << " in " << text;
  return j;
}

// The member names of an object in their order.
inline std::vector<std::string> Keys(const Json& o) {
  std::vector<std::string> keys;
  if (o.is_object())
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The code and text of an error handle, "none" for 0.
inline std::string ErrorOf(uint64_t h) {
  if (h == 0) return "none";
  nktest::HandleInfo info = nktest::InspectHandle(h);
  return std::to_string(info.code) + " " + NkStringUtils::ToUtf8(info.text);
}

}  // namespace tilestest
