// OS layer: named locks shared by threads and processes, and the reader/writer gate.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace nkos {
namespace detail {
struct LockEntry;
}
// One holder = one turn on the name's lock. A holder belongs to one thread; holders of one
// process share the name's open lock file and take turns inside the process first.
class NKFCU_API NamedLock {
 public:
  static std::unique_ptr<NamedLock> Open(std::u16string_view name);  // NULL on failure
  bool Acquire(uint32_t timeoutMs);  // true when held; false: time-out (1460)
  void Release();                    // no effect when not held
  bool IsHeld() const { return m_held; }
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  static std::string LockFileName(std::u16string_view name);

 private:
  explicit NamedLock(detail::LockEntry* entry) : m_entry(entry) {}
  detail::LockEntry* m_entry;
  bool m_held = false;
};

class NKFCU_API RwGate {  // one per name and process, never destroyed
 public:
  static RwGate& Get(std::u16string_view name);
  bool LockShared(uint32_t timeoutMs);
  void UnlockShared();
  bool LockExclusive(uint32_t timeoutMs);
  void UnlockExclusive();
  class SharedGuard {
   public:
    SharedGuard(RwGate& g, uint32_t timeoutMs) : m_g(g), m_held(g.LockShared(timeoutMs)) {}
    ~SharedGuard() {
      if (m_held) m_g.UnlockShared();
    }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;
    bool held() const { return m_held; }

   private:
    RwGate& m_g;
    bool m_held;
  };
  class ExclusiveGuard {
   public:
    ExclusiveGuard(RwGate& g, uint32_t timeoutMs) : m_g(g), m_held(g.LockExclusive(timeoutMs)) {}
    ~ExclusiveGuard() {
      if (m_held) m_g.UnlockExclusive();
    }
    ExclusiveGuard(const ExclusiveGuard&) = delete;
    ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;
    bool held() const { return m_held; }

   private:
    RwGate& m_g;
    bool m_held;
  };
  struct Impl;
  explicit RwGate(std::unique_ptr<Impl> impl);
  ~RwGate();

 private:
  std::unique_ptr<Impl> m_impl;
};
}  // namespace nkos
