// Process settings changed for one test scope.
#include "nkfcu/testkit/Scoped.h"

#include <cstdlib>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkos/NkOs.h"

namespace nktest {

// Changes process-wide settings in constructors and puts them back in destructors. The code page
// and the environment variable return to the values saved at the start, while the fake clock is
// simply switched off. Nested scopes of one saved setting must therefore end in reverse order.
ScopedFakeClock::ScopedFakeClock(int64_t nowSeconds, uint64_t tickMs)
    : m_nowMs(nowSeconds * 1000), m_tick(tickMs) {
  nkos::SetFakeClock(true, m_tick, Now());
}

ScopedFakeClock::~ScopedFakeClock() {
  nkos::SetFakeClock(false, 0, 0);
}

void ScopedFakeClock::Set(int64_t nowSeconds, uint64_t tickMs) {
  m_nowMs = nowSeconds * 1000;
  m_tick = tickMs;
  nkos::SetFakeClock(true, m_tick, Now());
}

void ScopedFakeClock::AdvanceMs(uint64_t ms) {
  m_tick += ms;
  // Milliseconds are kept so that parts add up: from 10 s, two steps of 600 give 11200, and Now
  // answers 11.
  m_nowMs += static_cast<int64_t>(ms);
  nkos::SetFakeClock(true, m_tick, Now());
}

ScopedAnsiCodePage::ScopedAnsiCodePage(int codePage) : m_old(NkStringUtils::GetAnsiCodePage()) {
  NkStringUtils::SetAnsiCodePage(codePage);
}

ScopedAnsiCodePage::~ScopedAnsiCodePage() {
  NkStringUtils::SetAnsiCodePage(m_old);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  // Copied at once, since setenv may invalidate the pointer. An unset variable leaves m_old empty
  // and is removed again at the end.
  if (const char* old = std::getenv(m_name.c_str())) m_old = old;
  if (value)
    setenv(m_name.c_str(), value->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  m_env.emplace("TZ", tz);
  NkTimeUtils::ResetCaches();
}

ScopedTimeZone::~ScopedTimeZone() {
  m_env.reset();  // the old TZ first, then re-read it
  NkTimeUtils::ResetCaches();
}

}  // namespace nktest
