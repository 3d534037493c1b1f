// The field list of a class: its own registry fields (or those of the class its objects refer
// to), else its owner's, else the fields of the classes that use its models, merged by alias.
#include "common/Connection.h"
#include "fieldlist/MergeByAlias.h"
#include "fields/FieldRegistry.h"
#include "fields/OwnerClass.h"
#include "nkquery/Attributes.h"
#include "objects/GeoObject.h"

namespace nkquery {
namespace {
// The name is left out for merged fields, since merging has replaced it with the alias and it
// would tell the caller nothing new.
Json FieldEntry(const CNkField* field, bool withName) {
  Json entry = Json::object();
  if (withName) entry["field"] = U8(field->GetName());
  entry["alias"] = U8(field->GetAlias());
  if (field->GetGroup() != nullptr) entry["group"] = U8(field->GetGroup());
  entry["type"] = field->GetFieldType();
  // Only type 4 carries a length; the registry loader sets none for the other types.
  if (field->GetFieldType() == 4) entry["len"] = field->GetLength();
  entry["readOnly"] = !field->GetEditEnable();
  entry["nullEnable"] = field->GetNullenable();
  return entry;
}

// The order of the user ids decides which class supplies an alias that several share. The result
// is null only without users; users that register no fields give an empty collection.
CNkRef<CNkFieldCollection> MergedModelUserFields(CNkDataset* dataset, CNkGeoClass* geoClass) {
  const std::vector<int32_t> users = geoClass->GetClassIdsOfModelRefThis();
  if (users.empty()) return {};
  CNkRef<CNkFieldCollection> merged(new CNkFieldCollection());
  AliasGroups seen;
  for (int32_t id : users) {
    CNkRef<CNkFieldCollection> fields = LoadGeoClassFields(dataset, id);
    if (fields) MergeFieldsByAlias(merged.get(), fields.get(), seen);
  }
  return merged;
}
}  // namespace

char* AttrFields(const char* dataSource, int32_t geoClassId, uint32_t* outLen) {
  Failure failure;
  ClassOfCall call;
  if (!OpenClassOfCall(dataSource, geoClassId, call, failure)) return ErrorAnswer(failure, outLen);
  CNkGeoClass* geoClass = call.geoClass();
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  Json source = Json::object();
  source["geoClassId"] = geoClassId;
  source["geoClassType"] = U8(geoClass->ClassType());
  source["typeName"] = TextOrNull(geoClass->ClassTypeName());

  CNkRef<CNkDataset> dataset = OpenDatasetOf(call.connection.get(), failure);
  if (!dataset) return ErrorAnswer(failure, outLen);
  // An id of -1 means no reference. A class 12 that refers to 7 shows the fields of 7, while
  // "Source" still names 12.
  const int32_t refId = geoClass->ObjRefClassId();
  CNkRef<CNkFieldCollection> fields =
      LoadGeoClassFields(dataset.get(), refId != -1 ? refId : geoClass->ClassId());
  // LoadGeoClassFields answers null, not an empty collection, when nothing is registered, so
  // testing the pointer is enough to move on to the next source.
  if (!fields) {
    CNkRef<CNkGeoClass> owner = FindOwnerGeoClass(dataset.get(), geoClass);
    if (owner) fields = LoadGeoClassFields(dataset.get(), owner->ClassId());
    if (fields) {
      source["ownerGeoClassId"] = owner->ClassId();
      source["ownerGeoClassType"] = U8(owner->ClassType());
      // The type name of the asked class is overwritten by the owner's, while geoClassId and
      // geoClassType keep describing the asked class.
      source["typeName"] = TextOrNull(owner->ClassTypeName());
    }
  }
  bool merged = false;
  if (!fields) {
    fields = MergedModelUserFields(dataset.get(), geoClass);
    // This is also true for an empty merged collection, which the count check below then filters
    // out.
    merged = static_cast<bool>(fields);
  }
  answer["Source"] = std::move(source);
  // Without fields the "fields" key is absent, not an empty array; the answer still carries error
  // code 0.
  if (fields && fields->Count() > 0) {
    Json entries = Json::array();
    for (int i = 0; i < fields->Count(); ++i)
      entries.push_back(FieldEntry(fields->Item(i), !merged));
    answer["fields"] = std::move(entries);
  }
  return WriteAnswer(std::move(answer), outLen);
}
}  // namespace nkquery
