// Named POSIX semaphores used as auto-reset events: Set signals at most once, Wait takes it.
#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>

#include "nkos/NkOs.h"
#include "nkos/NkOsShm.h"
#include "posix_names.h"

namespace nkos {
namespace {
// Create and Open map the caller's name to a system name, open the semaphore and wrap it in an
// object whose destructor closes this process's handle. Closing leaves the name in place; Unlink
// removes it, while those who already have the semaphore open can go on using it. Failures come
// back as null or false with the reason in the last error.
sem_t* AsSem(void* p) {
  return static_cast<sem_t*>(p);
}
}  // namespace

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(std::string_view name, bool signalled) {
  const std::string sysName = detail::PosixObjectName(name);
  if (sysName.empty()) {
    SetLastError(87);
    return nullptr;
  }
  // O_EXCL makes an existing name an error; without it the old semaphore would be opened and the
  // starting count ignored.
  sem_t* sem = ::sem_open(sysName.c_str(), O_CREAT | O_EXCL, 0600, signalled ? 1u : 0u);
  if (sem == SEM_FAILED) {
    SetLastError(FromErrno(errno));  // EEXIST: 183
    return nullptr;
  }
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(sem));
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::Open(std::string_view name) {
  const std::string sysName = detail::PosixObjectName(name);
  if (sysName.empty()) {
    SetLastError(87);
    return nullptr;
  }
  sem_t* sem = ::sem_open(sysName.c_str(), 0);
  if (sem == SEM_FAILED) {
    SetLastError(FromErrno(errno));
    return nullptr;
  }
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(sem));
}

bool NamedSemaphore::Unlink(std::string_view name) {
  const std::string sysName = detail::PosixObjectName(name);
  if (sysName.empty()) {
    SetLastError(87);
    return false;
  }
  if (::sem_unlink(sysName.c_str()) != 0) {
    SetLastError(FromErrno(errno));
    return false;
  }
  return true;
}

void NamedSemaphore::Set() {
  // Posting only at 0 keeps signals from piling up, so one Wait takes everything set before it.
  int value = 0;
  // Three calls to Set with nobody waiting leave the count at 1, so the first Wait returns and the
  // second blocks.
  if (::sem_getvalue(AsSem(m_sem), &value) == 0 && value <= 0) ::sem_post(AsSem(m_sem));
}

bool NamedSemaphore::Wait(uint32_t timeoutMs) {
  sem_t* sem = AsSem(m_sem);
  if (timeoutMs == kInfinite) {
    // A signal handler can interrupt the wait without the semaphore being taken, so EINTR starts
    // it again.
    while (::sem_wait(sem) != 0) {
      if (errno != EINTR) {
        SetLastError(FromErrno(errno));
        return false;
      }
    }
    return true;
  }
  // The deadline is absolute and monotonic: retries after EINTR do not lengthen the wait, and
  // changes to the wall clock do not move it.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
  // Both parts are below one second, so one carry is enough: 1500 ms added to 0.7 s of nanoseconds
  // gives 1.2 s, which becomes one more second and 200000000.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // With a time-out of 0 the deadline has already passed, yet a semaphore that is set is still
  // taken.
  while (::sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno == EINTR) continue;
    SetLastError(errno == ETIMEDOUT ? 1460 : FromErrno(errno));
    return false;
  }
  return true;
}

NamedSemaphore::~NamedSemaphore() {
  if (m_sem != nullptr) ::sem_close(AsSem(m_sem));
}
}  // namespace nkos
