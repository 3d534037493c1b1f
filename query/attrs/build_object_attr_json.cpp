// The attribute JSON of one object, following its owner while its class registers no fields.
#include <set>
#include <utility>

#include "attrs/AttrJson.h"
#include "common/Connection.h"
#include "common/QueryErrors.h"
#include "fields/FieldValue.h"
#include "fields/KeptFields.h"
#include "objects/GeoObject.h"

namespace nkquery {
namespace {
using Visited = std::set<std::pair<int32_t, int32_t>>;  // (class id, object id)

// Builds the JSON of one field. Len appears for type 4 only, and ReadOnly is the inverse of the
// field's edit flag. The alias is a member in field-list mode only, since otherwise it is the key
// of the item.
Json FieldItem(const CNkField* field, const FieldValue& value, bool fieldList) {
  Json item = Json::object();
  item["Field"] = U8(field->GetName());
  item["Value"] = FieldValueJson(value);
  item["NullEnable"] = field->GetNullenable();
  if (field->GetFieldType() == 4) item["Len"] = field->GetLength();
  item["ReadOnly"] = !field->GetEditEnable();
  item["FieldType"] = field->GetFieldType();
  if (fieldList) item["Alias"] = U8(field->GetAlias());
  return item;
}

Json SourceOf(CNkGeoClass* geoClass, CNkGeoRow* row) {
  Json source = Json::object();
  source["GeoClass"] = geoClass->ClassId();
  source["TypeName"] = TextOrNull(geoClass->ClassTypeName());
  source["ObjId"] = row->GetObjId();
  return source;
}

// Answers with the object's own fields when its class has any, else calls itself for the owner, so
// out describes the object where the chain ends. The three outcomes without own fields are an
// empty answer when there is no owner, a failure when the owner cannot be resolved, and the
// owner's result.
bool Build(CNkThreadDBDataSource* connection, CNkGeoClass* geoClass, CNkGeoRow* row,
           bool isOwnerAttr, bool fieldList, Visited& visited, Json& out, Failure& failure) {
  NkWChar ownerType[64] = {0}, ownerName[64] = {0};
  const bool hasOwner = row->GetOwner(ownerType, ownerName);
  CNkRef<CNkDataset> dataset = OpenDatasetOf(connection, failure);
  if (!dataset) return false;
  CNkRef<CNkDBDataSource> database(connection->DS());
  const KeptFields kept = CurrentClassFields(database.get(), dataset.get(), geoClass->ClassId());
  const CNkFieldCollection* fields = kept.fields.get();

  // No fields and no owner still counts as success: the answer has "Source" and "Error" but no
  // "Attrs".
  if (!fields && !hasOwner) {
    out = Json::object();
    out["Source"] = SourceOf(geoClass, row);
    out["Error"] = ErrorCodeZero();
    return true;
  }
  if (!fields) {
    CNkRef<CNkGeoClass> ownerClass(dataset->OpenGeoClassByType(ownerType, false));
    if (!ownerClass) {
      failure = Fail(kErrInvalid, u"指定类没有定义属性,且其Owner的GeoClassType无效");
      return false;
    }
    CNkRef<CNkGeoRow> ownerRow = FirstObjectNamed(ownerClass.get(), ownerName);
    // The insert into visited also detects loops. If (5, 10) is owned by (7, 3) and that by (5,
    // 10) again, the second insert of (5, 10) fails and the recursion ends.
    if (!ownerRow || !visited.emplace(ownerClass->ClassId(), ownerRow->GetObjId()).second) {
      failure = Fail(kErrNotFound, u"指定类没有定义属性,且其Owner不存在");
      return false;
    }
    // The owner's class and row are held by this frame, so they outlive the nested call that
    // borrows them.
    return Build(connection, ownerClass.get(), ownerRow.get(), true, fieldList, visited, out,
                 failure);
  }

  out = Json::object();
  Json source = SourceOf(geoClass, row);
  // Set only on an owner reached through the chain, so a reader can tell inherited attributes from
  // the object's own.
  if (isOwnerAttr) source["IsOwnerAttr"] = true;
  if (hasOwner) source["Owner"] = U8(ownerType) + "_" + U8(ownerName);
  out["Source"] = std::move(source);
  out["Error"] = ErrorCodeZero();
  Json groups = Json::array();
  for (int i = 0; i < fields->Count(); ++i) {
    const CNkField* field = fields->Item(i);
    const FieldValue value = ReadFieldValue(geoClass->ClassId(), row, field);
    Json& group = GetAttrGroupJson(groups, CNkString(field->GetGroup()), fieldList);
    if (fieldList) {
      group.push_back(FieldItem(field, value, true));
    } else {
      // Within one group a later field with the same alias replaces the earlier one, whereas the
      // list mode keeps both.
      group[U8(field->GetAlias())] = FieldItem(field, value, false);
    }
  }
  out["Attrs"] = std::move(groups);
  return true;
}
}  // namespace

bool BuildObjectAttrJson(CNkThreadDBDataSource* connection, CNkGeoClass* geoClass, CNkGeoRow* row,
                         bool fieldList, Json& out, Failure& failure) {
  // The starting object is entered at once, so a chain that leads back to it is caught on its
  // first return.
  Visited visited{{geoClass->ClassId(), row->GetObjId()}};
  return Build(connection, geoClass, row, false, fieldList, visited, out, failure);
}
}  // namespace nkquery
