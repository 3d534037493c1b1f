// Time values and their text "YYYY-MM-DD hh:mm:ss" in the process's local time zone (TZ, else
// /etc/localtime). localtime_r and mktime are the C runtime's; a Windows port swaps in
// localtime_s. The text of the current second is cached per thread, since log and debug lines
// ask for it on every request.
#include "nkfcu/NkTimeUtils.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "nkos/NkOs.h"

namespace {

std::atomic<uint32_t> g_cacheGeneration{0};  // bumped when TZ changes under a test

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int y, int mo) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mo == 2 && IsLeap(y) ? 29 : kDays[mo - 1];
}

bool FieldsValid(int y, int mo, int d, int h, int mi, int s) {
  return y >= 1 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysIn(y, mo) && h >= 0 &&
         h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

bool IsBlank(NkWChar c) {
  return c == u' ' || c == u'\t';
}

// Reads 1 to maxDigits decimal digits at s[i].
bool ReadNumber(const NkWChar* s, size_t& i, int minDigits, int maxDigits, int* out) {
  int v = 0, n = 0;
  while (n < maxDigits && s[i] >= u'0' && s[i] <= u'9') {
    v = v * 10 + (s[i++] - u'0');
    ++n;
  }
  *out = v;
  return n >= minDigits && !(s[i] >= u'0' && s[i] <= u'9');
}

bool Expect(const NkWChar* s, size_t& i, NkWChar c) {
  if (s[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

int64_t NkTimeUtils::GetCurTime() {
  return nkos::Now();
}

CNkString NkTimeUtils::GetCurFormatTime() {
  struct Cache {
    int64_t second = INT64_MIN;
    uint32_t generation = 0;
    CNkString text;
  };
  thread_local Cache cache;
  int64_t now = nkos::Now();
  uint32_t gen = g_cacheGeneration.load(std::memory_order_relaxed);
  if (cache.second != now || cache.generation != gen) {
    cache.text = FormatTime(now);
    cache.second = now;
    cache.generation = gen;
  }
  return cache.text;
}

CNkString NkTimeUtils::FormatTime(int64_t t) {
  std::tm tm{};
  auto tt = static_cast<std::time_t>(t);
  if (!localtime_r(&tt, &tm)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return CNkString::FromUtf8(buf);
}

int32_t NkTimeUtils::GetTimeFromStr(const NkWChar* text) {
  if (!text) return -1;
  size_t i = 0;
  int y, mo, d, h, mi, s;
  while (IsBlank(text[i])) ++i;
  if (!ReadNumber(text, i, 4, 4, &y) || !Expect(text, i, u'-') || !ReadNumber(text, i, 1, 2, &mo) ||
      !Expect(text, i, u'-') || !ReadNumber(text, i, 1, 2, &d))
    return -1;
  if (!IsBlank(text[i])) return -1;
  while (IsBlank(text[i])) ++i;
  if (!ReadNumber(text, i, 1, 2, &h) || !Expect(text, i, u':') || !ReadNumber(text, i, 1, 2, &mi) ||
      !Expect(text, i, u':') || !ReadNumber(text, i, 1, 2, &s))
    return -1;
  while (IsBlank(text[i])) ++i;
  if (text[i] != 0) return -1;
  int64_t t;
  if (!LocalToTime(y, mo, d, h, mi, s, -1, &t)) return -1;
  // -1 is the failure answer, so the one second that maps to it is refused too.
  if (t < INT32_MIN || t > INT32_MAX || t == -1) return -1;
  return static_cast<int32_t>(t);
}

bool NkTimeUtils::LocalToTime(int y, int mo, int d, int h, int mi, int s, int isDst, int64_t* t) {
  if (!t || !FieldsValid(y, mo, d, h, mi, s)) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = isDst < 0 ? -1 : (isDst > 0 ? 1 : 0);
  tm.tm_wday = -1;  // mktime sets it on success: -1 alone cannot tell failure from 1969
  std::time_t r = std::mktime(&tm);
  if (r == static_cast<std::time_t>(-1) && tm.tm_wday == -1) return false;
  *t = static_cast<int64_t>(r);
  return true;
}

void NkTimeUtils::ResetCaches() {
  tzset();
  g_cacheGeneration.fetch_add(1, std::memory_order_relaxed);
}
