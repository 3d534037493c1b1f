// Opening the dataset of a model database through the calling thread's pooled connection, the
// first step of every information and maintenance answer about a model database.
#pragma once
#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkString.h"

namespace nktiles {
// An error as the answers carry it: the code and the DisplayText.
struct ModelDbError {
  int code = 0;
  CNkString text;
};

struct ModelDbOpening {
  CNkRef<CNkThreadDBDataSource> connection;
  CNkRef<CNkDBDataSource> database;
  CNkRef<CNkDataset> dataset;
};

// Takes the connection for the ANSI data-source name, refuses read-only data sources and opens
// the dataset. False with `error` set as the answers give it: the error of the pool's handle
// (which is closed here), 12 for a read-only source, the database's error after "OpenDataset失败!".
bool OpenModelDataset(const char* dataSource, ModelDbOpening& out, ModelDbError& error);

// The error of a failed object, as the foundation's error JSON by object composes it: the object's
// code (1 when it has none) and `text` followed by the object's message.
ModelDbError ErrorOfObject(const CNkObject* obj, const NkWChar* text);

// {"Error":{"ErrorCode":code,"DisplayText":text}} for the host (nkFreeMem).
char* ErrorAnswer(const ModelDbError& error);
char* ErrorAnswer(int code, const NkWChar* text);

// True for NULL or "".
inline bool IsEmptyText(const char* text) {
  return text == nullptr || *text == 0;
}
}  // namespace nktiles
