// A holder of one counted reference to a CNkObject, released when the holder goes (also while an
// exception unwinds). The tile-body steps pass references on by Detach.
#pragma once
#include <utility>

namespace nktiles {

template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  explicit CountedRef(T* p) : m_p(p) {}  // takes the reference
  ~CountedRef() { Reset(); }
  CountedRef(CountedRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  CountedRef& operator=(CountedRef&& o) noexcept {
    if (this != &o) {
      Reset();
      m_p = std::exchange(o.m_p, nullptr);
    }
    return *this;
  }
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  T* Detach() { return std::exchange(m_p, nullptr); }
  // One more reference for a callee that releases what it is given.
  T* Share() const {
    if (m_p) m_p->AddRef();
    return m_p;
  }
  void Reset(T* p = nullptr) {
    if (m_p) m_p->Release();
    m_p = p;
  }

 private:
  T* m_p = nullptr;
};

}  // namespace nktiles
