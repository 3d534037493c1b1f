// Object lists of one class, and the extents of the objects of one class.
#include <charconv>
#include <string>
#include <vector>

#include "aliases/FieldAliases.h"
#include "collect/Collect.h"
#include "collect/WhereKept.h"
#include "fields/FieldValue.h"
#include "nkfcu/NkJson.h"

namespace nkquery {
namespace {
// Runs a filter against one class and turns its rows into items. CollectRows is the shared loop:
// it rewrites the aliases, opens the cursor, works out each row's extent and hands the row to a
// sink, JsonItems for a tree or TextItems for text appended to the caller's string. The collectors
// built on it differ in the sink, the ItemForm and what they do after a failure. The caller's
// budget, remaining, is lowered only when the whole collection succeeds. CollectObjectsExtent has
// a loop of its own, with neither alias rewriting nor a budget.
std::string NameOf(const CNkGeoRow* row) {
  return U8(row->GetName());
}
}  // namespace

// A loop over NextRow ends on a null row whether the rows ran out or reading broke, so the
// collectors ask here afterwards. The cursor's error is copied to the class because the answers
// take their error from there.
bool CursorFailed(const CNkCursor* cursor, CNkGeoClass* geoClass) {
  if (cursor->GetErrorCode() == 0) return false;
  geoClass->SetError(cursor->GetErrorCode(), cursor->GetErrorMsg());
  return true;
}

namespace {
struct ItemForm {
  // A negative index leaves both "datasource" and "geoClassId" out of the item.
  int dataSourceIndex;
  bool noFields, noExtent;
  // An object-list item: no "fields", "name" holding the value of the list's one field (the rows
  // whose value is no text are left out) or "" without fields.
  bool listed = false;
};

// The items as a JSON array, for answers that go on growing as trees.
class JsonItems {
 public:
  explicit JsonItems(const CNkFieldCollection* fields) : m_fields(fields) {}
  // The unnamed parameter is the resolved columns, which only TextItems needs; here
  // WriteRowFieldsJson finds the fields through m_fields.
  void Add(CNkGeoClass* geoClass, const CNkGeoRow* row, const ObjectExtent& extent,
           const std::vector<AliasColumn>&, const ItemForm& form) {
    Json item = NewObjectItem();
    if (form.dataSourceIndex >= 0) {
      item["datasource"] = form.dataSourceIndex;
      item["geoClassId"] = geoClass->ClassId();
    }
    item["objId"] = row->GetObjId();
    if (row->GetName() != nullptr) item["name"] = NameOf(row);
    if (geoClass->ClassTypeName() != nullptr) item["TypeName"] = U8(geoClass->ClassTypeName());
    if (!form.noExtent) item["extent"] = extent.ToJson();
    if (!form.noFields) WriteRowFieldsJson(row, m_fields, geoClass->ClassId(), item);
    item["tileId"] = row->GetTileId();
    m_items.push_back(std::move(item));
  }
  Json& items() { return m_items; }

 private:
  const CNkFieldCollection* m_fields;
  Json m_items = Json::array();
};

// The items written straight as text, comma-separated.
class TextItems {
 public:
  // The text may already hold other content, so its length on entry is kept: Drop cuts back to it,
  // and Add uses it to recognise its first item.
  explicit TextItems(std::string& out) : m_out(out), m_start(out.size()) {}
  void Add(CNkGeoClass* geoClass, const CNkGeoRow* row, const ObjectExtent& extent,
           const std::vector<AliasColumn>& columns, const ItemForm& form) {
    std::string display;
    if (form.listed && !columns.empty()) {
      const FieldValue v =
          ReadFieldValueAt(geoClass->ClassId(), row, columns[0].field, columns[0].column);
      // Leaving before the count and the comma keeps the text well formed. CollectRows still takes
      // the row off its budget, because it counts after each Add.
      if (v.isNumber || v.text.IsEmpty()) return;
      display = v.text.ToUtf8();
    }
    ++m_count;
    // If the text had 40 characters on entry, the first item finds the size still at 40 and writes
    // no comma; later items find it longer and do. A caller that joins several collections in one
    // string must therefore put the comma between them itself.
    if (m_out.size() != m_start) m_out.push_back(',');
    m_out.push_back('{');
    if (form.dataSourceIndex >= 0) {
      Member("datasource", false);
      Integer(form.dataSourceIndex);
      Member("geoClassId");
      Integer(geoClass->ClassId());
      Member("objId");
    } else {
      Member("objId", false);
    }
    Integer(row->GetObjId());
    // A listed item keeps "name" where the row's own name stands, else it comes last.
    const bool named = row->GetName() != nullptr;
    if (named) {
      Member("name");
      NkWriteJsonString(form.listed ? display : NameOf(row), m_out);
    }
    if (geoClass->ClassTypeName() != nullptr) {
      // The first item's type name is reused for all later ones, so one TextItems must serve one
      // class only.
      if (m_typeName.empty()) {
        NkWriteJsonString(U8(geoClass->ClassTypeName()), m_typeName);
      }
      Member("TypeName");
      m_out += m_typeName;
    }
    if (!form.noExtent) {
      Member("extent");
      // The two heights come after both corners: minX, minY, maxX, maxY, minZ, maxZ.
      const double e[6] = {extent.minX, extent.minY, extent.maxX,
                           extent.maxY, extent.minZ, extent.maxZ};
      char number[kNkJsonNumberMax];
      for (int i = 0; i < 6; ++i) {
        m_out.push_back(i == 0 ? '[' : ',');
        m_out.append(number, NkWriteJsonNumber(e[i], number));
      }
      m_out.push_back(']');
    }
    if (!form.noFields && !form.listed) {
      Member("fields");
      WriteFieldAliasesText(row, columns, geoClass->ClassId(), m_out);
    }
    Member("tileId");
    Integer(row->GetTileId());
    if (form.listed && !named) {
      Member("name");
      NkWriteJsonString(display, m_out);
    }
    m_out.push_back('}');
  }
  // Nothing of a collection that fails stays in the text.
  void Drop() {
    m_out.resize(m_start);
    m_count = 0;
  }
  size_t count() const { return m_count; }

 private:
  void Member(const char* name, bool comma = true) {
    if (comma) m_out.push_back(',');
    m_out.push_back('"');
    m_out.append(name);
    m_out.append("\":");
  }
  void Integer(int64_t v) {
    // The longest int64_t value takes 20 characters with its sign, so to_chars cannot run out of
    // room and its error code need not be checked.
    char buf[24];
    m_out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  std::string& m_out;
  size_t m_start;
  size_t m_count = 0;      // items written
  std::string m_typeName;  // its JSON text, made once
};

// True when the rows ran out or the budget was used up. False when there is no cursor, a row is of
// another type, a row has no source for an extent, or the cursor failed. On false, remaining is
// unchanged but items may already hold some rows, which the caller has to discard.
template <class Items>
bool CollectRows(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                 const CNkFieldCollection* fields, int32_t& remaining, const ItemForm& form,
                 Items& items) {
  CNkRef<CNkCursor> cursor;
  {
    WhereKept kept(filter);
    // Aliases are replaced also when no field values are written: a search's condition always
    // names fields by alias, and left in place they fail the query.
    ReplaceFieldAliases(fields, filter);
    // The block ends right after the query, so the caller's where clause is back before the first
    // row is read and on every return below.
    cursor = CNkRef<CNkCursor>(geoClass->QueryRows(&filter, true));
  }
  if (!cursor) return false;
  std::vector<AliasColumn> columns;
  // Without fields the columns count as resolved from the start and stay empty.
  bool resolved = form.noFields;
  int32_t left = remaining;
  while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr) return false;
    ObjectExtent extent;
    const RowExtent got = ExtentOfRow(call, geoClass, row, extent);
    // A row with neither extent nor model fails the whole collection, and WriteQueryResult then
    // turns to the referring classes. A model that merged nothing costs only its own row.
    if (got == RowExtent::kNoSource) return false;
    if (got == RowExtent::kNothingMerged) continue;
    // The first row to get this far supplies the column positions, and the cursor's later rows
    // reuse them.
    if (!resolved) {
      columns = AliasColumnsOf(row, fields);
      resolved = true;
    }
    items.Add(geoClass, row, extent, columns, form);
    // With remaining at 3, left goes 2, 1, 0 and the loop ends after the third row. The test
    // follows the Add, so one row is handed over before the limit is first looked at.
    if (--left <= 0) break;
  }
  if (CursorFailed(cursor.get(), geoClass)) return false;
  remaining = left;
  return true;
}
}  // namespace

// The field list goes into answer before any row is read and stays there when the rows fail.
// "objs" is set only on success and only when there is at least one item, so an empty result has
// no such member.
bool CollectGeoObjects(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                       int32_t& remaining, Json& answer, int dataSourceIndex, bool noFields,
                       bool noExtent) {
  const CNkFieldCollection* fields = call.FieldsOf(geoClass->ClassId());
  WriteFieldsJson(!noFields, fields, answer);
  if (!noFields && fields == nullptr) return false;
  JsonItems items(fields);
  if (!CollectRows(call, geoClass, filter, fields, remaining, {dataSourceIndex, noFields, noExtent},
                   items))
    return false;
  if (!items.items().empty()) answer["objs"] = std::move(items.items());
  return true;
}

bool CollectGeoObjectItems(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                           int32_t& remaining, std::string& items, int dataSourceIndex,
                           bool noFields, bool noExtent) {
  const CNkFieldCollection* fields = call.FieldsOf(geoClass->ClassId());
  if (!noFields && fields == nullptr) return false;
  TextItems text(items);
  if (CollectRows(call, geoClass, filter, fields, remaining, {dataSourceIndex, noFields, noExtent},
                  text))
    return true;
  // Items written before the failure are cut off again, so the caller gets its string back as it
  // passed it in.
  text.Drop();
  return false;
}

bool CollectListItems(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter, bool named,
                      int32_t& remaining, std::string& items, size_t& listed) {
  listed = 0;
  const CNkFieldCollection* fields = call.FieldsOf(geoClass->ClassId());
  if (named && fields == nullptr) return false;
  TextItems text(items);
  // The form has no data source index, resolves columns only when names are wanted, keeps the
  // extent and marks the items as listed.
  if (!CollectRows(call, geoClass, filter, fields, remaining, {-1, !named, false, true}, text)) {
    text.Drop();
    return false;
  }
  // This counts the items written, which can be fewer than the rows taken from remaining, since
  // rows without a text value are left out.
  listed = text.count();
  return true;
}

bool CollectObjectsExtent(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                          Json& answer) {
  CNkRef<CNkCursor> cursor(geoClass->QueryRows(&filter, true));
  if (!cursor) {
    answer["Error"]["ErrorCode"] = 8;
    answer["Error"]["DisplayText"] = "数据为空";
    return false;
  }
  Json items = Json::array();
  while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr) continue;
    ObjectExtent extent;
    // Rows with no source for an extent are passed over here, while in CollectRows they fail the
    // collection.
    if (ExtentOfRow(call, geoClass, row, extent) != RowExtent::kMerged) continue;
    Json item = NewObjectItem();
    item["objId"] = row->GetObjId();
    if (row->GetName() != nullptr) item["name"] = NameOf(row);
    item["extent"] = extent.ToJson();
    items.push_back(std::move(item));
  }
  if (CursorFailed(cursor.get(), geoClass)) return false;
  if (!items.empty()) {
    Json& objs = answer["objs"];
    // Objects from an earlier call stay and the new ones are appended. When "objs" is missing,
    // operator[] has just made it as null, and this turns it into an array.
    if (!objs.is_array()) objs = Json::array();
    for (auto& item : items) objs.push_back(std::move(item));
  }
  answer["Error"]["ErrorCode"] = 0;
  return true;
}
}  // namespace nkquery
