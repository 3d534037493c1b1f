// Handles and live objects in tests.
#include "nkfcu/testkit/Handles.h"

#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkStringUtils.h"

namespace nktest {

// Reads error handles without closing them, owns handles for a scope and counts live objects
// around it. IsErrorHandle builds on InspectHandle and reports the first check that fails.
// HandleGuard holds one handle at a time, with 0 for none, and LiveObjectCheck compares two
// readings of a process-wide count.
HandleInfo InspectHandle(uint64_t h) {
  HandleInfo info;
  const void* p = reinterpret_cast<const void*>(h);
  // Liveness is asked by address before the object is read, so a closed handle gives the default
  // info.
  if (!NkIsLiveObject(p)) return info;
  const auto* o = static_cast<const CNkObject*>(p);
  info.live = true;
  info.code = o->GetErrorCode();
  info.text = o->GetErrorMsg();
  info.refs = o->GetRefCount();
  return info;
}

testing::AssertionResult IsErrorHandle(uint64_t h, int code, std::u16string_view textPart) {
  HandleInfo info = InspectHandle(h);
  if (!info.live) return testing::AssertionFailure() << "handle " << h << " is not live";
  if (info.code != code)
    return testing::AssertionFailure() << "code " << info.code << ", expected " << code;
  if (info.text.find(textPart) == std::u16string::npos)
    return testing::AssertionFailure() << "text \"" << NkStringUtils::ToUtf8(info.text)
                                       << "\" lacks \"" << NkStringUtils::ToUtf8(textPart) << "\"";
  return testing::AssertionSuccess();
}

HandleGuard::~HandleGuard() {
  nkCloseHandle(m_h);
}

uint64_t* HandleGuard::Out() {
  // The old handle is closed first, since the callee will overwrite the slot.
  nkCloseHandle(m_h);
  m_h = 0;
  return &m_h;
}

// Ownership passes to the caller; the destructor then sees 0.
uint64_t HandleGuard::Release() {
  uint64_t h = m_h;
  m_h = 0;
  return h;
}

LiveObjectCheck::LiveObjectCheck() : m_start(NkLiveObjectCount()) {
  if (m_start < 0) ADD_FAILURE() << "NorkaFCU was built without NKFCU_TRACK_OBJECTS";
}

LiveObjectCheck::~LiveObjectCheck() {
  int64_t d = Delta();
  if (d != 0) ADD_FAILURE() << d << " CNkObject(s) more alive than at the start of the scope";
}

int64_t LiveObjectCheck::Delta() const {
  return NkLiveObjectCount() - m_start;
}

}  // namespace nktest
