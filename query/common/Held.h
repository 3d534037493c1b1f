// Held<T>: one counted reference to a library object, released when the holder goes away. The
// getters of the core hand over one reference each; the holder takes it without adding another.
#pragma once
#include <utility>

#include "nkframe/HeldObjects.h"

namespace nkquery {
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* taken) : m_p(taken) {}
  ~Held() { ReleaseHeldObject(&m_p); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held(Held&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  Held& operator=(Held&& o) noexcept {
    if (this != &o) {
      ReleaseHeldObject(&m_p);
      m_p = std::exchange(o.m_p, nullptr);
    }
    return *this;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  T* share() const {
    if (m_p != nullptr) m_p->AddRef();
    return m_p;
  }

 private:
  T* m_p = nullptr;
};
template <class T>
Held<T> Take(T* taken) {
  return Held<T>(taken);
}
}  // namespace nkquery
