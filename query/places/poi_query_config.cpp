// Reading "POIConfig.json": one reader per source type, each with its own error text.
#include "places/PoiQueryConfig.h"

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "places/ProjectionParams.h"

namespace nkquery {
namespace {

// Turns the configuration file into records and a mask that tells the search which source types to
// ask. Load reads the file and the default height, then hands each element of "poi" to the reader
// its "type" selects. A reader checks the members one after another and either appends a complete
// record or leaves its reason in the error slot of its type. Problems with the file as a whole go
// to slot 0 instead. Load neither clears the records nor resets the errors, so it is meant to run
// once per object.
CMyJsonValue* StringMember(CMyJsonObj& item, const NkWChar* key) {
  CMyJsonValue* v = item.Value(key);
  return v != nullptr && v->IsStr() ? v : nullptr;
}

int32_t KindOf(const CNkString& text) {
  if (text.CompareNoCase(u"jwd") == 0) return kLonLat;
  if (text.CompareNoCase(u"xy") == 0) return kProjectedXY;
  return kUnknownKind;  // accepted here; such a source finds no places
}

}  // namespace

// Returns false so that a reader can record its reason and leave in one statement. A later failure
// of the same type replaces the earlier text.
bool CPOIQueryConfig::Fail(int type, const NkWChar* text) {
  m_errors[type + 1] = CNkString(text);
  return false;
}

// The range check keeps type + 1 inside the four slots: -1 reads slot 0 and 2 reads slot 3.
CNkString CPOIQueryConfig::GetErrorText(int type) const {
  if (type < -1 || type > 2) return CNkString();
  return m_errors[type + 1];
}

// When Load has set a type's bit, this finds a record, because the reader that set the bit had
// just appended one. Callers may therefore dereference the result after testing the mask. The
// pointer stays owned by m_records.
const PoiProviderRecord* CPOIQueryConfig::First(int32_t type) const {
  for (const auto& r : m_records)
    if (r->type == type) return r.get();
  return nullptr;
}

// The record is built aside and appended only after the last check, so m_records never receives a
// half-read one; an early return simply drops it.
bool CPOIQueryConfig::ReadArcGisProvider(CMyJsonObj& item) {
  auto record = std::make_unique<PoiProviderRecord>();
  record->type = kPoiArcGis;
  CMyJsonValue* v = StringMember(item, u"connection");
  if (v == nullptr) return Fail(kPoiArcGis, u"读取ArcGIS查询配置中数据连接出错");
  record->connection = v->ValueStr();
  if ((v = StringMember(item, u"namefield")) == nullptr)
    return Fail(kPoiArcGis, u"读取ArcGIS查询配置中查询字段出错");
  record->nameField = v->ValueStr();
  CMyJsonValue* procs = item.Value(u"procs");
  if (procs == nullptr || !procs->IsObj())
    return Fail(kPoiArcGis, u"读取ArcGIS查询配置中坐标系数据出错");
  CNkString why;
  // The reason given by the projection reader becomes this type's error text, so the message names
  // the parameter that failed.
  if (!ReadProjectionParams(*procs->ValueObj(), record->projection, why))
    return Fail(kPoiArcGis, why.c_str());
  m_records.push_back(std::move(record));
  return true;
}

bool CPOIQueryConfig::ReadDatabaseProvider(CMyJsonObj& item) {
  auto record = std::make_unique<PoiProviderRecord>();
  record->type = kPoiDatabase;
  CMyJsonValue* v = StringMember(item, u"connection");
  if (v == nullptr) return Fail(kPoiDatabase, u"读取database查询配置中数据连接出错");
  record->connection = v->ValueStr();
  if ((v = StringMember(item, u"tablename")) == nullptr)
    return Fail(kPoiDatabase, u"读取database查询配置中表名称出错");
  record->tableName = v->ValueStr();
  CMyJsonValue* info = item.Value(u"fieldinfo");
  if (info == nullptr || !info->IsObj())
    return Fail(kPoiDatabase, u"读取database查询配置中查询字段信息出错");
  // The column names and the coordinate kind sit one level down in "fieldinfo", while "procs" is
  // read from the element itself.
  CMyJsonObj& fields = *info->ValueObj();
  if ((v = StringMember(fields, u"namefield")) == nullptr)
    return Fail(kPoiDatabase, u"读取database查询配置中查询字段出错");
  record->nameField = v->ValueStr();
  if ((v = StringMember(fields, u"jwd_or_xy")) == nullptr)
    return Fail(kPoiDatabase, u"读取database查询配置中数据类型出错");
  record->coordinateKind = KindOf(v->ValueStr());
  CMyJsonValue* values = fields.Value(u"valuefield");
  if (values == nullptr || !values->IsArr() || values->ValueArrLength() < 1 ||
      values->ValueArrLength() > 3)
    return Fail(kPoiDatabase, u"读取database查询配置中数据字段出错");
  for (int i = 0; i < values->ValueArrLength(); ++i) {
    CMyJsonValue* name = values->ValueArrItem(i);
    if (name != nullptr && name->IsStr()) record->valueFields.push_back(name->ValueStr());
  }
  CMyJsonValue* procs = item.Value(u"procs");
  if (procs == nullptr || !procs->IsObj())
    return Fail(kPoiDatabase, u"读取database查询配置中坐标系数据出错");
  CNkString why;
  if (!ReadProjectionParams(*procs->ValueObj(), record->projection, why))
    return Fail(kPoiDatabase, why.c_str());
  m_records.push_back(std::move(record));
  return true;
}

// The connection is the sole setting read here; the other members of the record keep their
// defaults.
bool CPOIQueryConfig::ReadLocalJsonProvider(CMyJsonObj& item) {
  CMyJsonValue* v = StringMember(item, u"connection");
  if (v == nullptr) return Fail(kPoiLocalJson, u"读取Loacljson查询配置中数据连接出错");
  auto record = std::make_unique<PoiProviderRecord>();
  record->type = kPoiLocalJson;
  record->connection = v->ValueStr();
  m_records.push_back(std::move(record));
  return true;
}

uint32_t CPOIQueryConfig::Load(const NkWChar* path) {
  CMyJsonObj file;
  NkErrorHandle handle = 0;
  if (!NkJsonUtils::ReadJsonFile(path, file, &handle)) {
    // The text is taken over before it is released, and the handle is closed whether or not it
    // gave one.
    if (NkWChar* text = nkGetErrorW(handle)) {
      m_errors[0] = CNkString(text);
      nkFreeMem(text);
    }
    nkCloseHandle(handle);
    return 0;
  }
  // A missing or non-numeric "elevation" is no error: the height stays at 100.
  if (CMyJsonValue* elevation = file.Value(u"elevation"); elevation && elevation->IsNumber())
    m_defaultHeight = elevation->ValueNumber();
  CMyJsonValue* poi = file.Value(u"poi");
  if (poi == nullptr || !poi->IsArr() || poi->ValueArrLength() == 0) {
    m_errors[0] = CNkString(u"poi查询配置数据错误");
    return 0;
  }
  // A type's bit is the result of its last element.
  bool bits[3] = {false, false, false};
  for (int i = 0; i < poi->ValueArrLength(); ++i) {
    CMyJsonValue* element = poi->ValueArrItem(i);
    if (element == nullptr || !element->IsObj()) continue;
    CMyJsonObj& item = *element->ValueObj();
    CMyJsonValue* typeValue = item.Value(u"type");
    // A missing or non-text "type" becomes an empty string, which matches none of the names below,
    // so the element is passed over without an error.
    const CNkString type =
        typeValue != nullptr && typeValue->IsStr() ? typeValue->ValueStr() : CNkString();
    if (type.CompareNoCase(u"ArcGISServer") == 0)
      bits[kPoiArcGis] = ReadArcGisProvider(item);
    else if (type.CompareNoCase(u"Database") == 0)
      bits[kPoiDatabase] = ReadDatabaseProvider(item);
    else if (type.CompareNoCase(u"LocalJson") == 0)
      bits[kPoiLocalJson] = ReadLocalJsonProvider(item);
  }
  // With a readable map service and a readable local JSON source the mask is 1 | 4 = 5.
  return (bits[kPoiArcGis] ? kMaskArcGis : 0u) | (bits[kPoiDatabase] ? kMaskDatabase : 0u) |
         (bits[kPoiLocalJson] ? kMaskLocalJson : 0u);
}

}  // namespace nkquery
