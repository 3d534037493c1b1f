// Walking the layers request: groups recursively, leaves listed from their data source.
#include "common/Connection.h"
#include "nkfcu/NkStringUtils.h"
#include "objlist/LayerUri.h"
#include "objlist/ObjListSteps.h"

namespace nkquery {
namespace {
constexpr int32_t kMostDirectItems = 10000;

std::string StringMember(const Json& item, const char* key) {
  const auto at = item.find(key);
  return at != item.end() && at->is_string() ? at->get<std::string>() : std::string();
}

// "<field>" is not null, with the field name quoted as an identifier.
CNkString NotNullCondition(const NkWChar* field) {
  return CNkString(QuotedSql(field, u'"') + u" is not null ");
}

bool IsPlainIdentifier(const NkWChar* name) {
  if (name == nullptr || *name == 0 || (*name >= u'0' && *name <= u'9')) return false;
  for (const NkWChar* c = name; *c != 0; ++c) {
    const bool ok = (*c >= u'a' && *c <= u'z') || (*c >= u'A' && *c <= u'Z') ||
                    (*c >= u'0' && *c <= u'9') || *c == u'_';
    if (!ok) return false;
  }
  return true;
}

// Reads only the columns an item is made of (its identity, stored extent, the models that stand
// in for a missing extent, and the display name), so a wide class costs no more than a narrow one.
void SelectItemColumns(CNkQueryFilter& filter, const NkWChar* nameField) {
  std::u16string columns =
      u"OBJID,NAME,TILE,EXTENTW,EXTENTS,EXTENTE,EXTENTN,EXTENTMINH,EXTENTMAXH,MODEL,SIMPMODEL";
  if (nameField != nullptr) {
    if (!IsPlainIdentifier(nameField)) return;  // not a column list item: read every column
    columns += u',';
    columns += nameField;
  }
  filter.SetQueryFields(columns.c_str());
}

// The collector's answer with the class's failure as "Error", so a stopped query is no empty leaf.
void KeepFailure(bool collected, CNkGeoClass* geoClass, Json& answer) {
  if (collected || geoClass->GetErrorCode() == 0) return;
  const Failure f = FailureOf(geoClass);
  answer["Error"] = Json::object({{"ErrorCode", f.code}, {"DisplayText", f.text.ToUtf8()}});
}

int ListLeaf(const LayerPath& parent, const std::string& name, const std::string& uri,
             const NameConfig& names, Json& document) {
  const std::u16string wideUri = NkStringUtils::FromUtf8(uri);
  std::u16string dataSource;
  int32_t first = 0, classId = 0;
  if (!ExtractDepotRelName(wideUri, dataSource) || !ParseLayerUriName(wideUri, first, classId))
    return 0;
  Failure failure;
  CNkRef<CNkThreadDBDataSource> connection =
      TakeConnection(NkStringUtils::ToAnsi(dataSource).c_str(), failure);
  if (!connection) return 0;
  CNkRef<CNkDataset> dataset = OpenDatasetOf(connection.get(), failure);
  if (!dataset) return 0;
  CNkRef<CNkGeoClass> geoClass(dataset->OpenGeoClassById(classId, true));
  if (!geoClass) return 0;
  CollectCall call(dataset.get());
  if (!names.Wanted()) {
    CNkQueryFilter all;
    SelectItemColumns(all, nullptr);
    int32_t remaining = kMostDirectItems;
    Json answer = Json::object();
    KeepFailure(CollectGeoObjects(call, geoClass.get(), all, remaining, answer, -1, true, false),
                geoClass.get(), answer);
    return WriteLayerObjList(parent, name, uri, classId, nullptr, answer, document);
  }
  if (const CNkField* field = FindNameFieldOfClass(call, classId, names)) {
    // Only the display name is read of the object's values.
    CNkRef<CNkFieldCollection> nameOnly(new CNkFieldCollection());
    nameOnly->Add(const_cast<CNkField*>(field));
    call.Enter(classId, std::move(nameOnly));
    CNkQueryFilter named(NotNullCondition(field->GetName()).c_str());
    SelectItemColumns(named, field->GetName());
    int32_t remaining = kMostDirectItems;
    Json answer = Json::object();
    KeepFailure(CollectGeoObjects(call, geoClass.get(), named, remaining, answer, -1, false, false),
                geoClass.get(), answer);
    // Collected items carry their values under the field's alias.
    const std::string key = U8(field->GetAlias());
    return WriteLayerObjList(parent, name, uri, classId, &key, answer, document);
  }
  std::vector<int32_t> nameClasses;
  if (geoClass->ObjRefClassId() == -1) {
    nameClasses = geoClass->GetClassIdsOfModelRefThis();
  } else {
    nameClasses.push_back(geoClass->ObjRefClassId());
  }
  int listed = 0;
  for (int32_t nameClass : nameClasses) {
    std::string key;
    Json answer = Json::object();
    QueryLayerObjects(call, nameClass, geoClass.get(), names, key, answer);
    listed += WriteLayerObjList(parent, name, uri, classId, &key, answer, document);
  }
  return listed;
}
}  // namespace

int BuildObjListOfLayer(const LayerPath& parent, const Json& layers, const NameConfig& names,
                        Json& document) {
  int listed = 0;
  for (const Json& item : layers) {
    if (!item.is_object()) continue;
    const std::string name = StringMember(item, "name");
    if (const auto group = item.find("layers"); group != item.end() && group->is_array()) {
      LayerPath path = parent;
      path.push_back(name);
      listed += BuildObjListOfLayer(path, *group, names, document);
    } else if (const auto uri = item.find("uri"); uri != item.end() && uri->is_string()) {
      listed += ListLeaf(parent, name, uri->get<std::string>(), names, document);
    }
  }
  return listed;
}
}  // namespace nkquery
