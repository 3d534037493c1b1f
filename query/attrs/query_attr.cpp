// The attribute answers of one object, by id and by key.
#include "attrs/AttrJson.h"
#include "attrs/ObjectKey.h"
#include "common/Connection.h"
#include "common/QueryErrors.h"
#include "nkquery/Attributes.h"
#include "objects/GeoObject.h"

namespace nkquery {
namespace {
// Answers the attributes of one object, found either by class id and object id or by a text key.
// Both entry points take a connection, open a ReadScope on it, find the class and then the row,
// and hand them to Answer, which builds the JSON and writes it or the failure. Each early return
// goes through ErrorAnswer, so the caller gets an error answer instead of a bare null.
char* Answer(CNkThreadDBDataSource* connection, CNkGeoClass* geoClass, CNkGeoRow* row,
             bool fieldList, uint32_t* outLen) {
  Json out;
  Failure failure;
  if (!BuildObjectAttrJson(connection, geoClass, row, fieldList, out, failure)) {
    return ErrorAnswer(failure, outLen);
  }
  return WriteAnswer(std::move(out), outLen);
}
}  // namespace

char* QueryAttr(const char* dataSource, int32_t geoClassId, int32_t objId, bool fieldList,
                uint32_t* outLen) {
  Failure failure;
  CNkRef<CNkThreadDBDataSource> connection = TakeConnection(dataSource, failure);
  if (!connection) return ErrorAnswer(failure, outLen);
  // Declared after the connection so that it is destroyed before the connection reference is
  // released.
  const ReadScope read(connection.get());
  OpenedClass opened;
  if (!OpenGeoObjectById(connection.get(), geoClassId, opened, failure)) {
    return ErrorAnswer(failure, outLen);
  }
  CNkRef<CNkGeoRow> row = FindObjectRow(opened.geoClass.get(), objId, failure);
  if (!row) return ErrorAnswer(failure, outLen);
  return Answer(connection.get(), opened.geoClass.get(), row.get(), fieldList, outLen);
}

char* QueryAttr2(const char* dataSource, const char* objectKey, bool fieldList, uint32_t* outLen) {
  ObjectKey key;
  // The key is split before a connection is taken, so a malformed key is answered without touching
  // the data source.
  if (!SplitObjectKey(objectKey, key)) return ErrorAnswer(Fail(kErrParameter, u"参数无效"), outLen);
  Failure failure;
  CNkRef<CNkThreadDBDataSource> connection = TakeConnection(dataSource, failure);
  if (!connection) return ErrorAnswer(failure, outLen);
  const ReadScope read(connection.get());
  CNkRef<CNkDataset> dataset = OpenDatasetOf(connection.get(), failure);
  if (!dataset) return ErrorAnswer(failure, outLen);
  CNkRef<CNkGeoClass> geoClass(dataset->OpenGeoClassByType(key.classType.c_str(), true));
  // An unknown class type is reported as a bad parameter, while an unknown name in a known class
  // is reported as not found.
  if (!geoClass) return ErrorAnswer(Fail(kErrParameter, u"指定的GeoClassType不存在"), outLen);
  // The lookup by name takes no failure argument, so the message for a missing object is made
  // here, unlike in QueryAttr.
  CNkRef<CNkGeoRow> row = FirstObjectNamed(geoClass.get(), key.objectName.c_str());
  if (!row) return ErrorAnswer(Fail(kErrNotFound, u"指定对象不存在"), outLen);
  return Answer(connection.get(), geoClass.get(), row.get(), fieldList, outLen);
}
}  // namespace nkquery
