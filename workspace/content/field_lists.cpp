// The attribute fields of several model databases, read from each one's field registry
// (GeoColumRegistry: ALIASNAME, TYPE, SIZE, ENABLEEDIT, ENABLENULL, GROUP) and merged by alias;
// the first row that brings an alias gives its values, later ones only their data source.
#include <cstdio>

#include "content/ContentCalls.h"
#include "content/ModelDatabase.h"
#include "nkcore/table.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"

namespace nkworkspace {
namespace {

// Merges the field registries of the requested data sources into one JSON list. GetFieldsJson
// collects the names and passes one entry list through ReadColumnRegistry for each of them; AddRow
// extends that list row by row, and FieldsAnswer writes it out at the end. The order of the names
// matters, because an alias keeps the values of the first row that brought it.
constexpr int kErrDatabase = 13;
constexpr int kShortText = 33;  // aliases and groups hold at most 32 characters

Failure RegistryFailure(const std::u16string& requested) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "查询数据源%s的字段集合出错！",
                NkStringUtils::ToUtf8(requested).c_str());
  return Failure{kErrDatabase, CNkString::FromUtf8(buf)};
}

struct Columns {
  // -1 stands for a column not found or not yet looked up; ShortText then gives an empty text and
  // IntValue 0.
  int alias = -1, type = -1, size = -1, edit = -1, null = -1, group = -1;
  void LookUp(const CNkRow& row) {
    alias = row.GetFieldIndex(u"ALIASNAME");
    type = row.GetFieldIndex(u"TYPE");
    size = row.GetFieldIndex(u"SIZE");
    edit = row.GetFieldIndex(u"ENABLEEDIT");
    null = row.GetFieldIndex(u"ENABLENULL");
    group = row.GetFieldIndex(u"GROUP");
  }
};

std::u16string ShortText(const CNkRow& row, int column) {
  NkWChar buf[kShortText] = {};
  if (column < 0 || !row.GetValue(column, buf, kShortText)) return {};
  return buf;
}

int32_t IntValue(const CNkRow& row, int column) {
  int32_t v = 0;
  if (column >= 0) row.GetValue(column, &v);
  return v;
}

void AddRow(const CNkRow& row, const Columns& c, const std::u16string& listed,
            std::vector<FieldListEntry>& entries) {
  const std::u16string alias = ShortText(row, c.alias);
  const CNkString key(alias.c_str());
  // A linear search that ignores case. "Height" from one source and "HEIGHT" from the next make
  // one entry spelled "Height" with two data sources.
  for (FieldListEntry& entry : entries) {
    if (key.CompareNoCase(entry.alias.c_str()) != 0) continue;
    // The same source can come again when its registry repeats an alias or the request names it
    // twice; it is listed once.
    for (const std::u16string& have : entry.datasources)
      if (have == listed) return;
    entry.datasources.push_back(listed);
    return;
  }
  FieldListEntry entry;
  entry.alias = alias;
  entry.group = ShortText(row, c.group);
  entry.type = IntValue(row, c.type);
  entry.len = IntValue(row, c.size);
  // The registry says whether editing is enabled, the answer says the opposite. Without an
  // ENABLEEDIT column the value is 0 and the field counts as read-only; without ENABLENULL it does
  // not allow null.
  entry.readOnly = IntValue(row, c.edit) == 0;
  entry.nullEnable = IntValue(row, c.null) != 0;
  entry.datasources.push_back(listed);
  entries.push_back(std::move(entry));
}

Json FieldsAnswer(const std::vector<FieldListEntry>& entries) {
  Json fields = Json::array();
  for (const FieldListEntry& e : entries) {
    Json item = Json::object();
    item["alias"] = NkStringUtils::ToUtf8(e.alias);
    if (!e.group.empty()) item["group"] = NkStringUtils::ToUtf8(e.group);
    item["readOnly"] = e.readOnly;
    item["nullEnable"] = e.nullEnable;
    item["type"] = e.type;
    item["len"] = e.len;
    Json sources = Json::array();
    for (const std::u16string& s : e.datasources) sources.push_back(NkStringUtils::ToUtf8(s));
    item["datasources"] = std::move(sources);
    fields.push_back(std::move(item));
  }
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["fields"] = std::move(fields);
  return answer;
}

}  // namespace

MaybeFailure ReadColumnRegistry(const std::u16string& name, std::vector<FieldListEntry>& entries) {
  const std::u16string connection = ConnectionNameOf(name);
  MaybeFailure failure;
  // The last argument serves when the pool leaves no error; it names the source as the request
  // spelled it.
  OpenedModelDb db = OpenModelDb(NkStringUtils::ToAnsi(connection), failure, RegistryFailure(name));
  if (failure) return failure;
  CNkRef<CNkTable> registry(db.dataset->GetGeoColumRegistryTable());
  if (!registry) return Failure{kErrDatabase, u"打开GeoColumRegistry表失败"};
  CNkRef<CNkCursor> rows(registry->QueryRows(nullptr, true));
  if (!rows) return RegistryFailure(name);
  // The answer lists the connection name with '/' separators, not the requested text:
  // "p.nkx/roads" connects as "roads" and is listed so. Spellings that lead to one connection name
  // therefore count as one source in AddRow.
  std::u16string listed = connection;
  for (char16_t& ch : listed)
    if (ch == u'\\') ch = u'/';
  Columns columns;
  while (CNkRef<CNkRow> row{rows->NextRow()}) {
    // The indexes are found on the first row and reused for the rest of this registry. Each source
    // gets its own Columns, as the column order may differ. A registry without rows never gets
    // here and adds nothing, which is no error.
    if (columns.alias < 0) columns.LookUp(*row);
    // A registry without an alias column has nothing to merge by.
    if (columns.alias < 0) return RegistryFailure(name);
    AddRow(*row, columns, listed, entries);
  }
  return std::nullopt;
}

char* GetFieldsJson(const char* request) {
  Json root;
  std::string parseError;
  const auto badRequest = [] {
    return ErrorAnswer(nkframe::kErrBadContent, u"指定数据源参数错误");
  };
  if (request == nullptr || !NkParseJson(request, root, parseError) || !root.is_object())
    return badRequest();
  const auto list = root.find("datasources");
  if (list == root.end() || !list->is_array()) return badRequest();
  std::vector<std::u16string> names;
  for (const Json& item : *list) {
    // Only texts name data sources; any other item is read as an empty text and dropped.
    if (item.is_string() && !item.get_ref<const std::string&>().empty())
      names.push_back(NkStringUtils::FromUtf8(item.get_ref<const std::string&>()));
  }
  if (names.empty()) return ErrorAnswer(nkframe::kErrBadContent, u"未获取有效的数据源");
  std::vector<FieldListEntry> entries;
  // The first source that fails ends the call, and entries merged so far are dropped: there is no
  // partial answer.
  for (const std::u16string& name : names)
    if (MaybeFailure failure = ReadColumnRegistry(name, entries)) return ErrorAnswer(*failure);
  return JsonAnswer(FieldsAnswer(entries));
}

}  // namespace nkworkspace
