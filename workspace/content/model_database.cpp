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

OpenedModelDb OpenModelDb(const std::string& ansiName, MaybeFailure& failure,
                          const Failure& noError) {
  OpenedModelDb db;
  NkErrorHandle handle = 0;
  db.connection.reset(
      CConnectionPool::CreateInstance(true)->GetConnection(ansiName.c_str(), &handle));
  if (!db.connection) {
    failure = handle != 0 ? FailureOfHandle(handle) : noError;
    return db;
  }
  db.connection->Active();
  CNkRef<CNkDBDataSource> source(db.connection->DS());
  db.dataset.reset(source->OpenDataset());
  // A failure never answers code 0, also should the data source have kept no error.
  if (!db.dataset)
    failure = source->GetErrorCode() != 0
                  ? Failure{source->GetErrorCode(), CNkString(source->GetErrorMsg())}
                  : Failure{13, u"打开数据集失败"};
  return db;
}

}  // namespace nkworkspace
