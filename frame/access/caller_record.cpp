// Looking up the calling token in the store.
#include "caller_record.h"

#include "nkcore/datasources.h"
#include "nkframe/ExportFrame.h"

namespace nkframe {
RecordRef CallerRecord(const char* accessToken, bool* found) {
  RecordRef record(CNkDataSources::GetInstance()->AccessTokenInfo(WideFromAnsi(accessToken)));
  if (found != nullptr) *found = record != nullptr;
  return record;
}
}  // namespace nkframe
