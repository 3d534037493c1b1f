// The shared opening of the model-database answers and their error forms.
#include "modeldb_info/ModelDbOpening.h"

#include "nkfcu/NkErrorUtils.h"

namespace nktiles {

// Opens a model database in three steps, connection, database, dataset, and shapes the error of
// whichever step fails. What was opened before a failure stays in the caller's ModelDbOpening and
// is released with it.
ModelDbError ErrorOfObject(const CNkObject* obj, const NkWChar* text) {
  ModelDbError e{obj ? obj->GetErrorCode() : 0, CNkString(text)};
  if (obj) e.text += obj->GetErrorMsg();
  // An error must not carry code 0, which the answers use for success. No object and no text thus
  // gives 1 with "未知错误".
  if (e.code == 0) {
    e.code = 1;
    if (e.text.IsEmpty()) e.text = CNkString(u"未知错误");
  }
  return e;
}

char* ErrorAnswer(const ModelDbError& error) {
  return NkErrorUtils::CreateErrorUTF8Json(error.code, error.text.c_str());
}

char* ErrorAnswer(int code, const NkWChar* text) {
  return NkErrorUtils::CreateErrorUTF8Json(code, text);
}

bool OpenModelDataset(const char* dataSource, ModelDbOpening& out, ModelDbError& error) {
  CNkErrorHandle handle;
  out.connection =
      NkTake(CConnectionPool::CreateInstance(true)->GetConnection(dataSource, handle.Out()));
  if (!out.connection) {
    // The handle's own code and text, as the error JSON of a handle gives them.
    const CNkObject* failed = NkFromHandle(handle.Get());
    // Taken into error now, because the handle goes out of scope on return.
    error = failed ? ModelDbError{failed->GetErrorCode(), CNkString(failed->GetErrorMsg())}
                   : ErrorOfObject(nullptr, nullptr);
    return false;
  }
  out.database = NkTake(out.connection->DS());
  // Tested before the dataset is opened, so a read-only source costs no further work.
  if (out.database->IsReadOnlyDataSource()) {
    error = {12, CNkString(u"只读数据源不支持该操作")};
    return false;
  }
  out.dataset = NkTake(out.database->OpenDataset());
  if (!out.dataset) {
    error = ErrorOfObject(out.database.get(), u"OpenDataset失败!");
    return false;
  }
  return true;
}
}  // namespace nktiles
