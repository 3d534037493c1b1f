// HeldRef<T>: one counted reference to an object of the foundation or the core, released when
// the holder goes away (also while an exception unwinds). The getters of the core hand over one
// reference each; the holder takes it without adding another.
#pragma once
#include <utility>

#include "nkframe/HeldObjects.h"

namespace nkframe {

template <class T>
class HeldRef {
 public:
  HeldRef() = default;
  explicit HeldRef(T* taken) : m_p(taken) {}
  ~HeldRef() { ReleaseHeldObject(&m_p); }
  HeldRef(const HeldRef&) = delete;
  HeldRef& operator=(const HeldRef&) = delete;
  HeldRef(HeldRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  HeldRef& operator=(HeldRef&& o) noexcept {
    if (this != &o) {
      ReleaseHeldObject(&m_p);
      m_p = std::exchange(o.m_p, nullptr);
    }
    return *this;
  }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Hands the reference on; the holder is empty afterwards.
  T* release() { return std::exchange(m_p, nullptr); }
  // One more reference for a receiver that takes one over.
  T* share() const {
    if (m_p != nullptr) m_p->AddRef();
    return m_p;
  }

 private:
  T* m_p = nullptr;
};

// A holder of a reference that a getter just handed over.
template <class T>
HeldRef<T> Take(T* taken) {
  return HeldRef<T>(taken);
}

}  // namespace nkframe
