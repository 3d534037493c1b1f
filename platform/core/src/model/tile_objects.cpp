// CNkTile::ReadObjects: a tile's objects and one model blob each, stepped in one statement of
// only the columns a tile body needs. The blob is read from that step's own record, not by a
// second statement per row, and handed out where SQLite holds it.
//   SELECT rowid, NAME, OWNER, CASE WHEN typeof(<preferred>) = 'blob' THEN <preferred>
//     ELSE <column> END FROM "<class>" WHERE TILE = ?1 ORDER BY rowid
#include <charconv>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/sql_text.h"
#include "model/factories.h"
#include "model/row_fields.h"
#include "nkcore/dataclass.h"
#include "nkcore/tileset.h"
#include "tables/value_convert.h"

using namespace nkcore;

namespace {

// A column as selected, or NULL when the class has none of that name.
void AppendColumn(std::string& sql, const Schema& schema, const NkWChar* name) {
  const int i = name != nullptr ? schema.Find(U8(name)) : -1;
  if (i < 0)
    sql.append("NULL");
  else
    AppendQuotedIdent(sql, schema.cols[static_cast<size_t>(i)].name);
}

// A column read as CNkRow's texts read it: numbers as their text, blobs and NULL as none.
bool ColumnText(sqlite3_stmt* s, int col, std::string& scratch, std::u16string& out) {
  if (sqlite3_column_type(s, col) == SQLITE_TEXT) {  // widened where SQLite holds it
    WidenText({reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
               static_cast<size_t>(sqlite3_column_bytes(s, col))},
              out);
    return true;
  }
  Value v;
  ReadColumn(s, col, v);
  if ((v.type != Value::Int && v.type != Value::Real) || !ToText(v, scratch)) return false;
  WidenText(scratch, out);
  return true;
}

}  // namespace

bool CNkTile::ReadObjects(const NkWChar* preferred, const NkWChar* column, CNkTileObjectVisit visit,
                          void* context) {
  if (visit == nullptr) {
    Raise(this, 6, err::kBadValue, {u"visit"});
    return false;
  }
  ConnState& c = *m_row->conn;
  ConnLock lock(c.mutex);
  CNkGeoClass* cls = GeoClassOfTile(this, c);
  if (cls == nullptr) return false;
  TableState& t = *Access::Table(cls);
  const Schema* schema = CurrentSchema(t, this);
  // Without a rowid its objects have no id to name them by.
  if (schema == nullptr || !schema->hasRowid) {
    if (schema != nullptr) Raise(this, 2, err::kNoRecord, {Decimal(GetTileId()), t.name16});
    cls->Release();
    return false;
  }
  std::string sql = "SELECT rowid, ";
  AppendColumn(sql, *schema, u"NAME");
  sql.append(", ");
  AppendColumn(sql, *schema, u"OWNER");
  const bool choose = preferred != nullptr && schema->Find(U8(preferred)) >= 0;
  if (choose) {
    sql.append(", CASE WHEN typeof(");
    AppendColumn(sql, *schema, preferred);
    sql.append(") = 'blob' THEN ");
    AppendColumn(sql, *schema, preferred);
    sql.append(" ELSE ");
    AppendColumn(sql, *schema, column);
    sql.append(" END");
  } else {
    sql.append(", ");
    AppendColumn(sql, *schema, column);
  }
  sql.append(" FROM ");
  AppendQuotedIdent(sql, t.name);
  sql.append(" WHERE TILE = ?1 ORDER BY rowid");
  Stmt st;
  const bool prepared = PrepareInternal(c, sql, st, this);
  cls->Release();
  if (!prepared) return false;
  sqlite3_stmt* s = st.get();
  sqlite3_bind_int64(s, 1, GetTileId());
  CNkTileObject object;
  std::string scratch;
  std::u16string name, owner;
  int rc;
  while ((rc = Step(c, s, this)) == SQLITE_ROW) {
    object.objId = static_cast<int32_t>(sqlite3_column_int64(s, 0));
    object.name = ColumnText(s, 1, scratch, name) ? name.c_str() : nullptr;
    SplitOwner(ColumnText(s, 2, scratch, owner) ? owner.c_str() : nullptr, object.ownerType,
               object.ownerName);
    const bool blob = sqlite3_column_type(s, 3) == SQLITE_BLOB;
    object.model = blob ? static_cast<const uint8_t*>(sqlite3_column_blob(s, 3)) : nullptr;
    object.modelLength = blob ? static_cast<uint32_t>(sqlite3_column_bytes(s, 3)) : 0;
    if (!visit(context, object)) return false;
  }
  return rc == SQLITE_DONE;
}
