// Process settings that a test changes and restores at scope end: the test clock, the ANSI code
// page, an environment variable and the time zone. Each is process-wide: use them before other
// threads start or while none reads the setting.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace nktest {

// Fixes nkos::GetTickCount/GetTickCount64 and nkos::Now until the scope ends.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(int64_t nowSeconds = 1700000000, uint64_t tickMs = 1000000);
  ~ScopedFakeClock();
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
  void Set(int64_t nowSeconds, uint64_t tickMs);
  void AdvanceMs(uint64_t ms);  // the tick by ms, the wall clock by whole seconds passed
  int64_t Now() const { return m_nowMs / 1000; }
  uint64_t Tick() const { return m_tick; }

 private:
  int64_t m_nowMs;
  uint64_t m_tick;
};

class ScopedAnsiCodePage {
 public:
  explicit ScopedAnsiCodePage(int codePage);  // 936 or 65001
  ~ScopedAnsiCodePage();
  ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
  ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

 private:
  int m_old;
};

// Sets (or with nullopt removes) an environment variable.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Sets TZ ("UTC", "Asia/Shanghai"), re-reads it and clears the cached time texts.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> m_env;
};

}  // namespace nktest
