// The model objects of a class listed through the classes that refer to them: one join of the
// model class's table with the referring class's table, read by column position.
#include <array>
#include <charconv>

#include "nkcore/dbdatasource.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"
#include "objlist/ObjListSteps.h"

namespace nkquery {
namespace {
constexpr size_t kMostItems = 10000;  // one more is listed: the test follows the append
constexpr int kNameUnits = 128;

// The column order is a contract with QueryLayerObjects, which reads by position: 0 the object id,
// 1 the tile, 2 to 7 the extent, 8 the display name. The join gives one row per matching pair, so
// a model object that two rows refer to is listed twice.
std::u16string JoinSql(std::u16string_view field, const CNkGeoClass* model,
                       const CNkGeoClass* referring) {
  return u"select m.OBJID,m.TILE,m.EXTENTW,m.EXTENTS,m.EXTENTE,m.EXTENTN,m.EXTENTMINH,"
         u"m.EXTENTMAXH,a." +
         QuotedSql(field, u'"') + u" from " + QuotedSql(model->TableName(), u'"') + u" m, " +
         QuotedSql(referring->TableName(), u'"') +
         u" a where m.NAME=a.REFMODELNAME and a.REFMODELCLASS=" +
         QuotedSql(model->ClassType(), u'\'');
}

Json ErrorOf(const CNkObject* failed) {
  const Failure f = FailureOf(failed);
  Json error = Json::object();
  error["ErrorCode"] = f.code;
  error["DisplayText"] = f.text.ToUtf8();
  return error;
}

// A value that cannot be read counts as 0.
double Number(const CNkRow* row, int column) {
  double v = 0;
  return row->GetValue(column, &v) ? v : 0;
}

void AppendInteger(int64_t v, std::string& out) {
  char buf[24];
  // An int64 needs at most 20 characters, so the conversion cannot run out of room and its end
  // pointer is used untested.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void AppendNumber(double v, std::string& out) {
  char buf[kNkJsonNumberMax];
  out.append(buf, NkWriteJsonNumber(v, buf));
}
}  // namespace

// With the double quote, a"b becomes "a""b"; this keeps a quote inside a name from ending the
// quoted text early.
std::u16string QuotedSql(std::u16string_view text, char16_t quote) {
  std::u16string out(1, quote);
  for (char16_t c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

bool QueryLayerObjects(CollectCall& call, int32_t nameClassId, CNkGeoClass* modelClass,
                       const NameConfig& names, LeafObjects& leaf) {
  CNkRef<CNkGeoClass> referring(call.dataset()->OpenGeoClassById(nameClassId, true));
  // Here and for a missing name field the answer is false with leaf.error untouched. The leaf walk
  // ignores the answer and passes the leaf on, so such a class simply adds nothing.
  if (!referring) return false;
  const CNkField* field = FindNameFieldOfClass(call, nameClassId, names);
  if (field == nullptr) return false;
  CNkRef<CNkDBDataSource> source(modelClass->GetDataSource());
  const std::u16string sql = JoinSql(field->GetName(), modelClass, referring.get());
  CNkRef<CNkCursor> cursor(source->ReadOnlyQuery(sql.c_str()));
  if (!cursor) {
    leaf.error = ErrorOf(source.get());
    return false;
  }
  std::string& out = leaf.objs.text;
  // Marks where this call's text begins: commas go only between its own items, and a failure cuts
  // the text back to this point.
  const size_t start = out.size();
  size_t count = 0;
  std::array<NkWChar, kNameUnits> name{};
  std::string geoclass;
  // Written once because it is the same in each item; it is the id of the referring class, not of
  // the model class.
  AppendInteger(nameClassId, geoclass);
  while (CNkRef<CNkRow> row{cursor->NextRow()}) {
    // Rows with a null, unreadable or empty display name are left out and do not count towards the
    // limit.
    if (row->IsNull(8) || !row->GetValue(8, name.data(), kNameUnits) || name[0] == 0) continue;
    int32_t objId = -1;
    if (!row->GetValue(0, &objId)) objId = -1;
    // -1 stands for an id that could not be read, so a stored -1 is skipped as well.
    if (objId == -1) continue;
    int32_t tileId = -1;
    if (!row->GetValue(1, &tileId)) tileId = -1;
    const double w = Number(row.get(), 2), s = Number(row.get(), 3), e = Number(row.get(), 4),
                 n = Number(row.get(), 5);
    if (w == s || e == n) continue;
    if (out.size() != start) out.push_back(',');
    out.append("{\"objId\":");
    AppendInteger(objId, out);
    out.append(",\"tileId\":");
    AppendInteger(tileId, out);
    out.append(",\"extent\":");
    // The order is west, south, east, north, lowest height, highest height; readers of the list
    // depend on these positions.
    const double extent[6] = {w, s, e, n, Number(row.get(), 6), Number(row.get(), 7)};
    for (int i = 0; i < 6; ++i) {
      out.push_back(i == 0 ? '[' : ',');
      AppendNumber(extent[i], out);
    }
    out.append("],\"geoclass\":");
    out += geoclass;
    out.append(",\"name\":");
    NkWriteJsonString(U8(name.data()), out);
    out.push_back('}');
    if (++count > kMostItems) break;
  }
  // An empty row ends the loop both at the end of the data and on an error, so the cursor has to
  // be asked which it was.
  if (cursor->GetErrorCode() != 0) {  // stopped by the time budget: no partial list as success
    out.resize(start);
    leaf.error = ErrorOf(cursor.get());
    return false;
  }
  // Added only after the error test, so the count stays in step with the text when a failed query
  // is cut back.
  leaf.objs.count += count;
  leaf.collected = leaf.collected || count != 0;
  return true;
}
}  // namespace nkquery
