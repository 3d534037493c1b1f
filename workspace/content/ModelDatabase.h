// Reaching a model database from the content calls: the connection-name rule for names from
// requests, and the pooled connection with its dataset.
#pragma once
#include <memory>
#include <string>

#include "answers/Answers.h"
#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkfcu/NkRef.h"

namespace nkworkspace {

// The connection name of a data-source name from a request or an argument: '/' becomes '\',
// trailing '\' go, and of a name holding ".nkx\" after its first character only the rest after it
// is kept (a layer inside a package connects by its own file name).
std::u16string ConnectionNameOf(std::u16string_view name);

// The calling thread's connection of the ANSI name and its dataset. On failure `failure` holds
// the pool's or the data source's own error (`noError` when the pool left none) and the dataset
// is NULL.
struct OpenedModelDb {
  CNkRef<CNkThreadDBDataSource> connection;
  CNkRef<CNkDataset> dataset;
};
OpenedModelDb OpenModelDb(const std::string& ansiName, MaybeFailure& failure,
                          const Failure& noError = Failure{13, u"连接数据源错误！"});

}  // namespace nkworkspace
