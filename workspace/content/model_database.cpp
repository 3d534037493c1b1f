// Connection names and pooled connections of model databases.
#include "content/ModelDatabase.h"

#include "nkfcu/NkErrorUtils.h"

namespace nkworkspace {

std::u16string ConnectionNameOf(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  const size_t at = out.find(u".nkx\\");
  if (at != std::u16string::npos && at > 0) out = out.substr(at + 5);
  return out;
}

OpenedModelDb OpenModelDb(const std::string& ansiName, MaybeFailure& failure) {
  OpenedModelDb db;
  NkErrorHandle handle = 0;
  db.connection.reset(
      CConnectionPool::CreateInstance(true)->GetConnection(ansiName.c_str(), &handle));
  if (!db.connection) {
    failure = FailureOfHandle(handle);
    return db;
  }
  db.connection->Active();
  Ref<CNkDBDataSource> source(db.connection->DS());
  db.dataset.reset(source->OpenDataset());
  if (!db.dataset) failure = Failure{source->GetErrorCode(), CNkString(source->GetErrorMsg())};
  return db;
}

}  // namespace nkworkspace
