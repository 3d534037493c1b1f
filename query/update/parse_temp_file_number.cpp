// The number part of a file id.
#include "nkfcu/NkStringUtils.h"
#include "update/Attachment.h"

namespace nkquery {

bool ParseTempFileNumber(const CNkString& text, int32_t& number) {
  CNkString t = text;
  t.Trim();
  if (t.IsEmpty()) return false;
  int i = t[0] == u'-' ? 1 : 0;
  if (i >= t.GetLength()) return false;
  for (; i < t.GetLength(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
  }
  number = NkStringUtils::WToL(t.c_str());
  return true;
}
}  // namespace nkquery
