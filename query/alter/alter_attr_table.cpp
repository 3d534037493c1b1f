// Changing the attribute schema of a class: the request is checked whole, then drops,
// modifications and additions run in one transaction of the connection's database, and the
// first failure rolls all of them back.
#include "alter/AlterChecks.h"
#include "alter/AlterSteps.h"
#include "common/Connection.h"
#include "common/QueryErrors.h"
#include "common/RequestIds.h"
#include "common/WriteRequest.h"
#include "nkquery/Attributes.h"

namespace nkquery {
namespace {
// Runs one schema change on an open connection and answers through ClassTypeNameAnswer or with an
// error. The class id comes from Source/GeoClass, then the class and its columns are opened and
// CheckAlterRequest judges the request before BeginTransaction, so a refused request starts no
// transaction. The three steps share one AlterTarget of borrowed pointers, which the local
// references here keep alive.
char* AlterAttrTableOf(CNkThreadDBDataSource* connection, Json& request, uint32_t* outLen) {
  const Json* source = MemberOf(request, "Source");
  const auto classId = source ? TruncatedNumber(MemberOf(*source, "GeoClass")) : std::nullopt;
  if (!classId || *classId == -1 || !FitsInt32(*classId)) {
    return ErrorAnswer(Fail(kErrInvalid, u"更新定义JSON中没有定义Source/GeoClass"), outLen);
  }
  const auto geoClassId = static_cast<int32_t>(*classId);
  Failure failure;
  CNkRef<CNkDataset> dataset = OpenDatasetOf(connection, failure);
  CNkRef<CNkGeoClass> geoClass;
  if (dataset) geoClass = NkTake(dataset->OpenGeoClassById(geoClassId, false));
  if (!geoClass) {
    CNkString text;
    text.Format(u"无效的GeoClassId: %d", geoClassId);
    return ErrorAnswer({kErrInvalid, text}, outLen);
  }
  CNkRef<CNkFieldCollection> columns(geoClass->GetFields());
  if (!columns) return ErrorAnswer(FailureOf(geoClass.get()), outLen);
  // The request is passed mutable because the check stores generated field names in it, which
  // AddAttrFields reads later.
  if (!CheckAlterRequest(columns.get(), request, failure)) return ErrorAnswer(failure, outLen);

  CNkRef<CNkTable> registry(dataset->GetGeoColumRegistryTable());
  if (!registry) return ErrorAnswer(FailureOf(dataset.get()), outLen);
  CNkRef<CNkDBDataSource> database(connection->DS());
  if (!database->BeginTransaction()) return ErrorAnswer(FailureOf(database.get()), outLen);
  const AlterTarget target{geoClass.get(), registry.get(), database.get()};
  // Drops go first so that a dropped name can be added again in the same request. The short
  // circuit skips the later steps and the commit after a failure.
  if (!DropAttrFields(target, request, failure) || !ModifyAttrFields(target, request, failure) ||
      !AddAttrFields(target, request, failure) || !database->CommitTransaction()) {
    // A failing step has filled failure, but a failed commit leaves its code at 0, so the error is
    // fetched from the database, before the rollback runs on that same object.
    if (failure.code == 0) failure = FailureOf(database.get());
    database->RollbackTransaction();
    return ErrorAnswer(failure, outLen);
  }
  return ClassTypeNameAnswer(geoClass.get(), outLen);
}
}  // namespace

char* AlterAttrTable(const char* dataSource, const char* request, uint32_t* outLen) {
  return RunWriteRequest(dataSource, request, outLen, &AlterAttrTableOf);
}
}  // namespace nkquery
