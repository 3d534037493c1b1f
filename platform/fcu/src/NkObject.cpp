// CNkObject: atomic reference count, lazily allocated error status, liveness mark.
#include "nkfcu/NkObject.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

namespace {
constexpr uint32_t kLiveMark = 0x4E6B4F62;  // "NkOb"
#ifdef NKFCU_TRACK_OBJECTS
std::atomic<int64_t> g_liveObjects{0};
#endif
}  // namespace

struct CNkObject::ErrorBlock {
  int code = 0;
  std::u16string msg;
};

constinit const CNkObjClass CNkObject::m_class{u"CNkObject", nullptr};

bool CNkObjClass::IsDerivedFrom(const CNkObjClass* other) const {
  if (!other) return false;
  for (const CNkObjClass* c = this; c; c = c->m_base)
    if (c == other) return true;
  return false;
}

CNkObject::CNkObject() : m_liveMark(kLiveMark) {
#ifdef NKFCU_TRACK_OBJECTS
  g_liveObjects.fetch_add(1, std::memory_order_relaxed);
#endif
}

CNkObject::~CNkObject() {
  m_liveMark = 0;
  delete m_error;
#ifdef NKFCU_TRACK_OBJECTS
  g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
#endif
}

const CNkObjClass* CNkObject::GetThisClass() const {
  return &m_class;
}
bool CNkObject::IsKindOf(const CNkObjClass* cls) const {
  return GetThisClass()->IsDerivedFrom(cls);
}

int32_t CNkObject::AddRef() {
  return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t CNkObject::Release() {
  int32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t CNkObject::GetRefCount() const {
  return m_refs.load(std::memory_order_relaxed);
}
int CNkObject::GetErrorCode() const {
  return m_error ? m_error->code : 0;
}
const NkWChar* CNkObject::GetErrorMsg() const {
  return m_error ? m_error->msg.c_str() : u"";
}

void CNkObject::SetError(int code, const NkWChar* msg) {
  if (!m_error) m_error = new ErrorBlock;
  m_error->code = code;
  m_error->msg = msg ? msg : u"";
}

void CNkObject::SetErrorMsg(const NkWChar* msg) {
  if (!m_error) m_error = new ErrorBlock;
  m_error->msg = msg ? msg : u"";
}

void CNkObject::ClearError() {
  delete m_error;
  m_error = nullptr;
}

bool NkIsLiveObject(const void* p) {
  auto v = reinterpret_cast<uintptr_t>(p);
  if (!p || v == ~uintptr_t{0} || (v & 7u) != 0) return false;
    // Best effort: a freed block that was reused can still carry the mark. The mark is read as
    // plain bytes, since p may be no object at all. CNkObject has no virtual base, so the
    // offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kMarkOffset = offsetof(CNkObject, m_liveMark);
#pragma GCC diagnostic pop
  uint32_t mark;
  std::memcpy(&mark, static_cast<const char*>(p) + kMarkOffset, sizeof mark);
  return mark == kLiveMark;
}

int64_t NkLiveObjectCount() {
#ifdef NKFCU_TRACK_OBJECTS
  return g_liveObjects.load(std::memory_order_relaxed);
#else
  return -1;
#endif
}
