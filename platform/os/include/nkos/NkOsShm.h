// OS layer: named shared memory, named semaphores with auto-reset-event semantics, heartbeat.
#pragma once
#include <memory>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace nkos {
class NKFCU_API SharedMemory {
 public:
  static std::unique_ptr<SharedMemory> Create(std::string_view name, size_t size);  // exclusive
  static std::unique_ptr<SharedMemory> Open(std::string_view name, bool readOnly);
  static bool Unlink(std::string_view name);
  void* Data() const { return m_data; }
  size_t Size() const { return m_size; }
  ~SharedMemory();  // unmaps, does not unlink
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

 private:
  SharedMemory(void* data, size_t size) : m_data(data), m_size(size) {}
  void* m_data;
  size_t m_size;
};

class NKFCU_API NamedSemaphore {
 public:
  static std::unique_ptr<NamedSemaphore> Create(std::string_view name, bool signalled);
  static std::unique_ptr<NamedSemaphore> Open(std::string_view name);
  static bool Unlink(std::string_view name);
  void Set();                     // signalled; no effect when already signalled
  bool Wait(uint32_t timeoutMs);  // takes the signal; false on time-out
  ~NamedSemaphore();
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

 private:
  explicit NamedSemaphore(void* sem) : m_sem(sem) {}
  void* m_sem;
};

NKFCU_API void StartHeartbeat(std::string_view semaphoreName, uint32_t periodMs);
NKFCU_API void UnlinkAtExit(std::string_view shmName, std::string_view semaphoreName);
}  // namespace nkos
