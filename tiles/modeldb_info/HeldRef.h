// A reference to a core or foundation object that the holder releases when it goes away, on
// every path out of an export (early answers and exceptions alike).
#pragma once
#include <concepts>

#include "nkfcu/NkObject.h"

namespace nktiles {
template <class T>
requires std::derived_from<T, CNkObject>
class HeldRef {
 public:
  HeldRef() = default;
  explicit HeldRef(T* taken) : m_p(taken) {}  // takes the caller's reference
  ~HeldRef() { Reset(); }
  HeldRef(const HeldRef&) = delete;
  HeldRef& operator=(const HeldRef&) = delete;
  HeldRef(HeldRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  HeldRef& operator=(HeldRef&& o) noexcept {
    if (this != &o) {
      Reset();
      m_p = o.m_p;
      o.m_p = nullptr;
    }
    return *this;
  }

  void Reset(T* taken = nullptr) {
    T* old = m_p;
    m_p = taken;
    if (old) static_cast<CNkObject*>(old)->Release();
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
}  // namespace nktiles
