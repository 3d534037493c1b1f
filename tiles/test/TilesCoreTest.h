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
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Handles.h"

namespace tilestest {

using Json = nlohmann::ordered_json;

using nktest::Folder;
using nktest::U8;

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
