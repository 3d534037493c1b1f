// CNkRef<T>: the one holder of a counted reference to a CNkObject, released when the holder goes
// away (also while an exception unwinds). Getters hand over one reference each; the holder takes
// it without adding another.
#pragma once
#include <concepts>
#include <utility>

#include "nkfcu/NkObject.h"

// Clears the slot, then releases what it held: a Release that reaches the slot again (an object
// whose destructor walks back to its owner) finds it empty, never a dangling pointer.
template <class T>
requires std::derived_from<T, CNkObject>
void NkReleaseRef(T*& slot) {
  if (T* held = std::exchange(slot, nullptr)) static_cast<CNkObject*>(held)->Release();
}

// One more reference for a receiver that keeps it; NULL stays NULL.
template <class T>
requires std::derived_from<T, CNkObject> T* NkAddRef(T* p) {
  if (p != nullptr) static_cast<CNkObject*>(p)->AddRef();
  return p;
}

template <class T>
class CNkRef {
 public:
  CNkRef() = default;
  explicit CNkRef(T* taken) : m_p(taken) {}
  ~CNkRef() { NkReleaseRef(m_p); }
  CNkRef(const CNkRef&) = delete;
  CNkRef& operator=(const CNkRef&) = delete;
  CNkRef(CNkRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  CNkRef& operator=(CNkRef&& o) noexcept {
    reset(o.release());
    return *this;
  }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Hands the reference on; the holder is empty afterwards.
  T* release() { return std::exchange(m_p, nullptr); }
  // One more reference for a receiver that takes one over.
  T* share() const { return NkAddRef(m_p); }
  // Takes `taken` and then releases the old one, in that order (see NkReleaseRef).
  void reset(T* taken = nullptr) {
    T* old = std::exchange(m_p, taken);
    NkReleaseRef(old);
  }
  // The slot of an out-parameter that hands over a reference; what was held is released first.
  T** out() {
    reset();
    return &m_p;
  }

 private:
  T* m_p = nullptr;
};

// A holder of a reference that a getter just handed over.
template <class T>
CNkRef<T> NkTake(T* taken) {
  return CNkRef<T>(taken);
}
