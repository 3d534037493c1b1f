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

// The collected objects of the class, or its failure as the error, so a stopped query is no
// empty leaf.
LeafObjects CollectLeaf(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                        bool named) {
  LeafObjects leaf;
  int32_t remaining = kMostDirectItems;
  if (CollectListItems(call, geoClass, filter, named, remaining, leaf.objs.text, leaf.objs.count)) {
    leaf.collected = remaining != kMostDirectItems;
  } else if (geoClass->GetErrorCode() != 0) {
    const Failure f = FailureOf(geoClass);
    leaf.error = Json::object({{"ErrorCode", f.code}, {"DisplayText", f.text.ToUtf8()}});
  }
  return leaf;
}

int ListLeaf(const LayerPath& parent, const std::string& name, const std::string& uri,
             const NameConfig& names, ObjListDocument& document) {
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
    LeafObjects leaf = CollectLeaf(call, geoClass.get(), all, false);
    return WriteLayerObjList(parent, name, uri, classId, leaf, document);
  }
  if (const CNkField* field = FindNameFieldOfClass(call, classId, names)) {
    // Only the display name is read of the object's values.
    CNkRef<CNkFieldCollection> nameOnly(new CNkFieldCollection());
    nameOnly->Add(const_cast<CNkField*>(field));
    call.Enter(classId, std::move(nameOnly));
    CNkQueryFilter named(NotNullCondition(field->GetName()).c_str());
    SelectItemColumns(named, field->GetName());
    LeafObjects leaf = CollectLeaf(call, geoClass.get(), named, true);
    return WriteLayerObjList(parent, name, uri, classId, leaf, document);
  }
  std::vector<int32_t> nameClasses;
  if (geoClass->ObjRefClassId() == -1) {
    nameClasses = geoClass->GetClassIdsOfModelRefThis();
  } else {
    nameClasses.push_back(geoClass->ObjRefClassId());
  }
  int listed = 0;
  for (int32_t nameClass : nameClasses) {
    LeafObjects leaf;
    QueryLayerObjects(call, nameClass, geoClass.get(), names, leaf);
    listed += WriteLayerObjList(parent, name, uri, classId, leaf, document);
  }
  return listed;
}
}  // namespace

int BuildObjListOfLayer(const LayerPath& parent, const Json& layers, const NameConfig& names,
                        ObjListDocument& document) {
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
