// NamedLock: flock(LOCK_EX) on the name's lock file. Each holder has its own open file
// description, so two holders exclude each other even inside one process, and the kernel frees
// the lock of a holder whose process dies.
#include <sys/file.h>
#include <unistd.h>

#include "lock_files.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"

namespace nkos {
std::unique_ptr<NamedLock> NamedLock::Open(std::u16string_view name) {
  const int fd = detail::OpenLockFile(name);
  if (fd < 0) return nullptr;
  return std::unique_ptr<NamedLock>(new NamedLock(fd));
}

bool NamedLock::Acquire(uint32_t timeoutMs) {
  if (m_held) return true;
  m_held = detail::FlockWithTimeout(m_fd, LOCK_EX, timeoutMs);
  return m_held;
}

void NamedLock::Release() {
  if (!m_held) return;
  ::flock(m_fd, LOCK_UN);
  m_held = false;
}

NamedLock::~NamedLock() {
  Release();
  ::close(m_fd);
}
}  // namespace nkos
