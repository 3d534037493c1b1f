// Time texts in the local zone, pinned to UTC and to Asia/Shanghai (which kept summer time
// from 1986 to 1991). Expected values come from GNU date, e.g.
//   TZ=Asia/Shanghai date -d '1988-06-01 12:00:00' +%s   -> 581137200
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkfcu/testkit/Scoped.h"

using nktest::ScopedTimeZone;

namespace {

std::string U8(const CNkString& s) {
  return s.ToUtf8();
}

// One instant with its text in both zones, so a row shows the offset in use at that date: eight
// hours, or nine in summer time.
struct FormatCase {
  int64_t t;
  const char* utc;
  const char* shanghai;
};

// Here -1 is an ordinary time and has a text. 4294967295 would turn into -1 if the value were
// narrowed to a signed 32-bit number.
const FormatCase kFormats[] = {
    {0, "1970-01-01 00:00:00", "1970-01-01 08:00:00"},
    {2147483647, "2038-01-19 03:14:07", "2038-01-19 11:14:07"},
    {4294967295, "2106-02-07 06:28:15", "2106-02-07 14:28:15"},  // a u32 expiry stays positive
    {-1, "1969-12-31 23:59:59", "1970-01-01 07:59:59"},
    {581137200, "1988-06-01 03:00:00", "1988-06-01 12:00:00"},  // summer time, UTC+9
};

struct ParseCase {
  const NkWChar* text;
  int32_t utc;
};

// Month, day and time fields may have one digit and outer blanks are ignored, but the year needs
// four digits and nothing may follow the seconds. Impossible dates are refused instead of being
// carried into the next month.
const ParseCase kParses[] = {
    {u"2024-05-01 12:30:45", 1714566645},
    {u"2024-5-1 2:3:4", 1714528984},
    {u"  2024-05-01 12:30:45 \t", 1714566645},
    {u"2000-02-29 00:00:00", 951782400},
    {u"2024-02-29 00:00:00", 1709164800},
    {u"2023-02-29 00:00:00", -1},
    {u"2024-02-30 00:00:00", -1},
    {u"2024-04-31 00:00:00", -1},
    {u"2024-05-01 24:00:00", -1},
    {u"2024-05-01 12:60:00", -1},
    {u"2024-05-01 12:00:60", -1},
    {u"2024-13-01 00:00:00", -1},
    {u"2024-00-10 00:00:00", -1},
    {u"2024-05-00 00:00:00", -1},
    {u"2038-01-19 03:14:07", 2147483647},
    {u"2038-01-19 03:14:08", -1},  // past the signed 32-bit range: refused, never wrapped
    {u"1901-12-13 20:45:52", INT32_MIN},
    {u"1901-12-13 20:45:51", -1},
    {u"1969-12-31 23:59:58", -2},
    {u"1969-12-31 23:59:59", -1},  // would read as failure, so it is one
    {u"", -1},
    {u"abc", -1},
    {u"2024-05-01", -1},
    {u"2024-05-01T12:30:45", -1},
    {u"2024-05-01 12:30:45x", -1},
    {u"2024-05-01 12:30", -1},
    {u"24-05-01 12:30:45", -1},
    {u"2024-005-01 12:30:45", -1},
    {u"2024/05/01 12:30:45", -1},
    {u"2024-05-01 12:30:45.5", -1},
    {nullptr, -1},
};

}  // namespace

TEST(Time, FormatTimeInBothZones) {
  for (const char* zone : {"UTC", "Asia/Shanghai"}) {
    // The zone is set inside the loop, before the first conversion of the pass.
    ScopedTimeZone tz(zone);
    bool utc = std::string(zone) == "UTC";
    for (const auto& c : kFormats) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.t));
      EXPECT_EQ(U8(NkTimeUtils::FormatTime(c.t)), utc ? c.utc : c.shanghai);
    }
  }
}

TEST(Time, GetTimeFromStrUtc) {
  ScopedTimeZone tz("UTC");
  for (const auto& c : kParses) {
    SCOPED_TRACE(c.text ? NkStringUtils::ToUtf8(c.text) : "(null)");
    EXPECT_EQ(NkTimeUtils::GetTimeFromStr(c.text), c.utc);
  }
}

TEST(Time, GetTimeFromStrUsesTheZoneAndItsSummerTime) {
  ScopedTimeZone tz("Asia/Shanghai");
  EXPECT_EQ(NkTimeUtils::GetTimeFromStr(u"1970-01-01 08:00:00"), 0);
  // The UTC table gives 1714566645 for this text; Shanghai is eight hours ahead, so the result is
  // 28800 seconds less.
  EXPECT_EQ(NkTimeUtils::GetTimeFromStr(u"2024-05-01 12:30:45"), 1714537845);
  EXPECT_EQ(NkTimeUtils::GetTimeFromStr(u"1988-06-01 12:00:00"), 581137200);
  EXPECT_EQ(NkTimeUtils::GetTimeFromStr(u"1970-01-01 07:59:59"), -1);
  EXPECT_EQ(NkTimeUtils::GetTimeFromStr(u"2038-01-19 11:14:07"), 2147483647);
  // The 32-bit limit applies to the resulting UTC second and not to the local text, so the last
  // accepted text shifts with the zone.
  EXPECT_EQ(NkTimeUtils::GetTimeFromStr(u"2038-01-19 11:14:08"), -1);
}

TEST(Time, TextRoundTrips) {
  for (const char* zone : {"UTC", "Asia/Shanghai"}) {
    ScopedTimeZone tz(zone);
    // -1 could not be in this list: its text is read back as the failure value.
    for (int64_t t : {int64_t{1}, int64_t{951782400}, int64_t{581137200}, int64_t{1714566645},
                      int64_t{2147483647}}) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(t));
      EXPECT_EQ(NkTimeUtils::GetTimeFromStr(NkTimeUtils::FormatTime(t).c_str()), t);
    }
  }
}

// The argument before the pointer controls summer time: -1 lets the zone decide and 0 forces
// standard time. Success is reported by the return value, so -1 remains usable as a time.
TEST(Time, LocalToTimeDoesNotNormalise) {
  ScopedTimeZone tz("Asia/Shanghai");
  int64_t t = 0;
  EXPECT_TRUE(NkTimeUtils::LocalToTime(2024, 5, 1, 12, 30, 45, -1, &t));
  EXPECT_EQ(t, 1714537845);
  EXPECT_TRUE(NkTimeUtils::LocalToTime(1988, 6, 1, 12, 0, 0, -1, &t));
  EXPECT_EQ(t, 581137200);
  // Summer time off: the fields are read as standard time, one hour later in UTC.
  EXPECT_TRUE(NkTimeUtils::LocalToTime(1988, 6, 1, 12, 0, 0, 0, &t));
  EXPECT_EQ(t, 581137200 + 3600);
  EXPECT_TRUE(NkTimeUtils::LocalToTime(1970, 1, 1, 7, 59, 59, -1, &t));
  EXPECT_EQ(t, -1) << "the second before 1970 is a time, not a failure";
  t = 77;
  // mktime would turn 30 February 2024 into 1 March; this function refuses such fields, and also
  // second 60 and year 0.
  EXPECT_FALSE(NkTimeUtils::LocalToTime(2024, 2, 30, 0, 0, 0, 0, &t));
  EXPECT_FALSE(NkTimeUtils::LocalToTime(2024, 1, 1, 0, 0, 60, 0, &t));
  EXPECT_FALSE(NkTimeUtils::LocalToTime(0, 1, 1, 0, 0, 0, 0, &t));
  EXPECT_EQ(t, 77) << "a refused call leaves the result alone";
  EXPECT_FALSE(NkTimeUtils::LocalToTime(2024, 1, 1, 0, 0, 0, 0, nullptr));
}

TEST(Time, CurrentTimeFollowsTheClockAndTheZone) {
  ScopedTimeZone tz("UTC");
  // The fake clock makes the expected texts exact and lets the test step across a second without
  // waiting.
  nktest::ScopedFakeClock clock(1714566645);
  EXPECT_EQ(NkTimeUtils::GetCurTime(), 1714566645);
  EXPECT_EQ(U8(NkTimeUtils::GetCurFormatTime()), "2024-05-01 12:30:45");
  // The clock stays within the same second after 999 ms, so the text must not change; one more
  // millisecond completes it.
  clock.AdvanceMs(999);
  EXPECT_EQ(U8(NkTimeUtils::GetCurFormatTime()), "2024-05-01 12:30:45");
  clock.AdvanceMs(1);
  EXPECT_EQ(U8(NkTimeUtils::GetCurFormatTime()), "2024-05-01 12:30:46");
  {
    // The inner zone lasts for this block only. The clock does not move, so the same second must
    // be formatted again here, and once more after the block in UTC.
    ScopedTimeZone shanghai("Asia/Shanghai");
    EXPECT_EQ(U8(NkTimeUtils::GetCurFormatTime()), "2024-05-01 20:30:46")
        << "a zone change must not answer the cached text";
  }
  EXPECT_EQ(U8(NkTimeUtils::GetCurFormatTime()), "2024-05-01 12:30:46");
}
