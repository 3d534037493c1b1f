// CNamedEventLock on the OS layer's named lock.
#include "nkframe/CNamedEventLock.h"

CNamedEventLock::~CNamedEventLock() {
  if (m_event && m_locked && m_releaseOnDestroy) {
    m_locked = false;
    m_event->Release();
  }
  // Closing the lock file also lets go of it, so a holder that keeps the lock past its own end
  // (releaseOnDestroy clear) can only do so while the object lives.
}

bool CNamedEventLock::Acquire(std::u16string_view name, uint32_t timeoutMs) {
  if (!m_event) m_event = nkos::NamedLock::Open(name);
  if (!m_event) return false;
  if (m_locked) return true;
  // Set before the wait so that a holder destroyed during it still gives the lock back.
  m_locked = true;
  if (!m_event->Acquire(timeoutMs)) m_locked = false;  // a timed-out holder owes no release
  return m_locked;
}

void CNamedEventLock::Release() {
  if (m_event && m_locked) {
    m_locked = false;
    m_event->Release();
  }
}
