// Updating the attributes of one object: every value is checked first, then the row is written
// inside one transaction of the connection's database.
#include "common/Connection.h"
#include "common/QueryErrors.h"
#include "common/RequestIds.h"
#include "common/WriteRequest.h"
#include "fields/KeptFields.h"
#include "nkquery/Attributes.h"
#include "objects/GeoObject.h"
#include "objects/KeptClass.h"
#include "update/AttrValue.h"

namespace nkquery {
namespace {
constexpr const char16_t* kNoSource = u"更新定义JSON中没有定义Source/GeoClass和ObjId";
constexpr const char16_t* kNoObject = u"指定对象不存在";

char* UpdateObjectAttrs(CNkThreadDBDataSource* connection, Json& request, uint32_t* outLen) {
  const Json* source = MemberOf(request, "Source");
  const auto classId =
      source && source->is_object() ? TruncatedNumber(MemberOf(*source, "GeoClass")) : std::nullopt;
  const auto objId =
      source && source->is_object() ? TruncatedNumber(MemberOf(*source, "ObjId")) : std::nullopt;
  if (!classId || !objId || *classId == -1 || *objId == -1 || !FitsInt32(*classId)) {
    return ErrorAnswer(Fail(kErrInvalid, kNoSource), outLen);
  }
  const Json* attrs = MemberOf(request, "Attrs");
  if (attrs == nullptr || !attrs->is_object()) {
    return ErrorAnswer(Fail(kErrInvalid, u"更新定义JSON中没有定义Attrs Obj"), outLen);
  }
  Failure failure;
  CNkRef<CNkDataset> dataset = OpenDatasetOf(connection, failure);
  if (!dataset) return ErrorAnswer(failure, outLen);
  // One transaction from the first read: the checks and the write see one state of the file, and
  // the write lock is taken once.
  CNkRef<CNkDBDataSource> database(connection->DS());
  if (!database->BeginTransaction()) return ErrorAnswer(FailureOf(database.get()), outLen);
  const auto answer = [&](char* text) {
    database->RollbackTransaction();
    return text;
  };
  const auto geoClassId = static_cast<int32_t>(*classId);
  const KeptFields kept = CurrentClassFields(database.get(), dataset.get(), geoClassId);
  CNkFieldCollection* fields = kept.fields.get();
  if (fields == nullptr) {
    return answer(ErrorAnswer(Fail(kErrInvalid, u"更新数据无效，指定类没有属性字段"), outLen));
  }
  OpenedClass opened;
  if (!CurrentOpenedClass(connection, geoClassId, kept, opened, failure)) {
    return answer(ErrorAnswer(failure, outLen));
  }
  // An id outside 32 bits names no object.
  if (!FitsInt32(*objId)) return answer(ErrorAnswer(Fail(kErrNotFound, kNoObject), outLen));
  CNkGeoClass* geoClass = opened.geoClass.get();
  // Nothing of the row is read: the update's own statement finds the object. A refusal, and an
  // attachment (it may drop an upload whose file is gone), first make sure the object exists, so
  // that a missing object answers "not found" before anything else, as a read row would.
  const auto id = static_cast<int32_t>(*objId);
  CNkRef<CNkGeoRow> row = ObjectRowToWrite(geoClass, id, failure);
  if (!row) return answer(ErrorAnswer(failure, outLen));
  bool found = false;
  const auto missing = [&] {
    found = found || ObjectExists(geoClass, id);
    return !found;
  };
  const auto notFound = [&] { return answer(ErrorAnswer(Fail(kErrNotFound, kNoObject), outLen)); };

  for (const auto& [name, value] : attrs->items()) {
    const int index = fields->FindField(CNkString::FromUtf8(name).c_str());
    if (index >= 0 && fields->Item(index)->GetFieldType() == 6 && missing()) return notFound();
    CNkString message;
    if (!ApplyAttrValue(geoClass, row.get(), fields, name, value, message)) {
      if (missing()) return notFound();
      return answer(ErrorAnswer({kErrInvalid, message}, outLen));
    }
  }
  if (!geoClass->UpdateRow(row.get())) {
    const Failure why = FailureOf(geoClass);
    if (why.code == 2) return notFound();
    return answer(ErrorAnswer(why, outLen));
  }
  if (!database->CommitTransaction()) {
    return answer(ErrorAnswer(FailureOf(database.get()), outLen));
  }
  if (const auto after = KeepAfterOwnWrite(database.get(), geoClassId, kept, 1)) {
    MoveKeptClass(connection, geoClassId, kept.version, *after);
  }
  return ClassTypeNameAnswer(geoClass, outLen);
}
}  // namespace

char* UpdateAttr(const char* dataSource, const char* request, uint32_t* outLen) {
  return RunWriteRequest(dataSource, request, outLen, &UpdateObjectAttrs);
}
}  // namespace nkquery
