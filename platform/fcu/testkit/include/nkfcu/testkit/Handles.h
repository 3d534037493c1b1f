// Handles and objects in tests: reading an error handle without closing it, closing handles at
// scope end, and proving that a scope leaves no live CNkObject behind.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "nkfcu/NkObject.h"

namespace nktest {

struct HandleInfo {
  bool live = false;
  int code = -1;
  std::u16string text;
  int32_t refs = 0;
};

HandleInfo InspectHandle(uint64_t h);  // never closes the handle

// A live handle with this code whose text contains textPart ("" matches any text).
testing::AssertionResult IsErrorHandle(uint64_t h, int code, std::u16string_view textPart = u"");

// Closes its handle at scope end (0 is harmless).
class HandleGuard {
 public:
  explicit HandleGuard(uint64_t h = 0) : m_h(h) {}
  explicit HandleGuard(CNkObject* o) : m_h(reinterpret_cast<uint64_t>(o)) {}
  ~HandleGuard();
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  uint64_t Get() const { return m_h; }
  uint64_t* Out();  // closes what it holds, answers the slot for an out-parameter
  uint64_t Release();

 private:
  uint64_t m_h;
};

// Fails the test when the number of live CNkObjects at scope end differs from the start.
class LiveObjectCheck {
 public:
  LiveObjectCheck();
  ~LiveObjectCheck();
  LiveObjectCheck(const LiveObjectCheck&) = delete;
  LiveObjectCheck& operator=(const LiveObjectCheck&) = delete;
  int64_t Delta() const;

 private:
  int64_t m_start;
};

}  // namespace nktest
