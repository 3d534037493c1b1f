// The trace line of each name comparison of a cache lookup; formatted only when tracing is on,
// since lookups lie on every tile request.
#include "cache/CNkTileBuffer.h"
#include "nkcore/process.h"
#include "nkfcu/NkString.h"
#include "nkfcu/NkTimeUtils.h"

namespace nktiles {

void TraceFindItemComparison(const std::string& entryName, const char* dataSourceName) {
  if (!nkDebugTraceEnabled()) return;
  const CNkString now = NkTimeUtils::GetCurFormatTime();
  const CNkString line =
      CNkString::Formatted(u"ZTRDBG %s ,CNkTileBuffer::FindItem -  %hs  AND  %hs", now.c_str(),
                           entryName.c_str(), dataSourceName);
  nkDebugLog(line.c_str());
}

}  // namespace nktiles
