// Time values (seconds since 1970 UTC) and their text "YYYY-MM-DD hh:mm:ss" in local time.
#pragma once
#include "nkfcu/NkString.h"

struct NKFCU_API NkTimeUtils {
  static int64_t GetCurTime();
  static CNkString GetCurFormatTime();
  static CNkString FormatTime(int64_t t);
  static int32_t GetTimeFromStr(const NkWChar* text);  // -1 on failure
  static bool LocalToTime(int y, int mo, int d, int h, int mi, int s, int isDst, int64_t* t);
  static void ResetCaches();  // after a change of TZ (tests)
};
