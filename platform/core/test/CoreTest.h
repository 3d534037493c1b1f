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
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Handles.h"

namespace coretest {

using nktest::Folder;
using nktest::U8;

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
