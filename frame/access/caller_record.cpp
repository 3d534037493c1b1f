// Looking up the calling token in the store.
#include "caller_record.h"

#include "nkcore/datasources.h"
#include "nkframe/ExportFrame.h"

namespace nkframe {
CNkRef<CNkAccessToken> CallerRecord(const char* accessToken, bool* found) {
  CNkRef<CNkAccessToken> record(
      CNkDataSources::GetInstance()->AccessTokenInfo(WideFromAnsi(accessToken)));
  if (found != nullptr) *found = static_cast<bool>(record);
  return record;
}
}  // namespace nkframe
