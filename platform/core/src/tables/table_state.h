// What tables, rows, cursors and blobs hold inside: column layouts, row values (texts kept as
// UTF-8, converted when read; blob columns only marked, read by rowid when asked).
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/conn_state.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkTypes.h"

class CNkBlob;
class CNkCursor;
class CNkDBDataSource;
class CNkRow;
class CNkTable;
class CNkQueryFilter;

namespace nkcore {

enum class TableKind : uint8_t {
  Plain,
  Sets,
  GeoClass,
  Tileset,
  Block,
  Material,
  Technique,
  Texture,
  CoordSys,
  OpLog
};
enum class RowKind : uint8_t {
  Plain,
  SetOfTileset,
  Tile,
  GeoRow,
  Block,
  Material,
  Technique,
  Texture,
  CoordSys
};

struct Column {
  std::string name;
  std::string declType;     // upper case
  bool lazy = false;        // declared BLOB: selected as typeof() and read by rowid
  bool rowidAlias = false;  // OBJID INTEGER PRIMARY KEY
  bool notNull = false;
};

// What the positions of a row are.
struct RowLayout {
  std::vector<std::string> names;
  std::vector<std::u16string> names16;
  std::vector<uint8_t> lazy;
  std::unordered_map<std::string, int> index;  // folded name -> position
  int Find(std::string_view name) const;
  void Add(const std::string& name, bool isLazy);
};

// A table's layout, shared through the connection's LayoutCache; never changed once made.
struct Schema {
  int64_t version = -1;  // PRAGMA schema_version it was read at
  std::string table;     // as the schema spells it
  bool hasRowid = true;
  std::vector<Column> cols;
  std::unordered_map<std::string, int> index;  // folded name -> position
  std::shared_ptr<const RowLayout> fullLayout;
  std::string getRowSql;
  int Find(std::string_view name) const;
};

struct Value {
  enum Type : uint8_t { Null, Int, Real, Text, Blob, LazyBlob, Unfetched };
  Type type = Null;
  int64_t i = 0;
  double d = 0;
  std::string s;  // UTF-8 text or blob bytes
};

struct TableState {
  CNkTable* self = nullptr;
  CNkDBDataSource* ds = nullptr;  // counted
  ConnState* conn = nullptr;
  std::string name;  // as the schema spells it
  std::u16string name16;
  TableKind kind = TableKind::Plain;
  RowKind rowKind = RowKind::Plain;
  std::shared_ptr<const Schema> schema;
  uint64_t layoutGeneration = 0;  // of the connection's cache when schema was taken
  std::shared_ptr<const RowLayout> fullLayout;
  std::string getRowSql;
  std::unordered_map<std::string, std::shared_ptr<const RowLayout>> layouts;  // by field list
  // UpdateRow's statements by the changed columns (UTF-8 names, each ended by NUL).
  std::unordered_map<std::string, std::string> updateSql;
  std::string scratchKey;  // the key being looked up: no allocation once it has grown
  // FirstRowWhere's statements by condition, made from getRowSql as it was (whereBase).
  std::string whereBase;
  std::unordered_map<std::string, std::string> whereSql;
  // A tileset table's stamps of tiles read (CNkTilesetTable::FindTileStamp), all read at one
  // data version of the database.
  bool tileStampsSet = false;
  uint32_t tileStampVersion = 0;
  std::unordered_map<uint32_t, CNkTileStamp> tileStamps;
  ~TableState();
};

struct RowState {
  CNkRow* self = nullptr;
  CNkTable* table = nullptr;      // counted; NULL for rows of a read-only query
  CNkDBDataSource* ds = nullptr;  // counted
  ConnState* conn = nullptr;
  std::shared_ptr<const RowLayout> layout;
  std::vector<Value> values;
  std::vector<uint8_t> changed;
  int64_t rowid = 0;
  bool hasRowid = false;
  bool readOnly = true;
  bool isNew = false;
  bool unread = false;  // made by RowOfId: the id was never looked up
  // Texts handed out stay valid as long as the row: every conversion is kept, each in a string
  // of its own that a recycled row state reuses (texts[0..textsUsed) are the row's).
  mutable std::vector<std::unique_ptr<std::u16string>> texts;
  mutable size_t textsUsed = 0;
  mutable std::vector<const std::u16string*> textAt;
  mutable std::unordered_map<std::string, Value> extra;  // columns read by rowid on demand
  mutable std::unordered_map<std::string, const std::u16string*> extraText;
  ~RowState();
};

struct CursorState {
  CNkDBDataSource* ds = nullptr;  // counted
  ConnState* conn = nullptr;
  CNkTable* table = nullptr;  // counted or NULL
  Stmt stmt;
  std::shared_ptr<const RowLayout> layout;
  bool withRowid = true;
  int idColumn = -1;  // without the rowid: the position of its alias (OBJID), when selected
  bool readOnly = true;
  bool budget = false;
  bool done = false;
  RowKind rowKind = RowKind::Plain;
  ~CursorState();
};

struct BlobState {
  CNkDBDataSource* ds = nullptr;  // counted; NULL for a memory blob
  ConnState* conn = nullptr;
  std::string table, column;
  int64_t rowid = 0;
  uint32_t length = 0;
  bool opened = false;
  std::string bytes;  // a memory blob's bytes; a database blob's once opened
  uint32_t pos = 0;
  int64_t changesAt = 0;  // the connection's total changes when bytes were last known current
  ~BlobState();
};

// Row and blob states of a connection kept for reuse once their object is gone: a cursor's next
// row takes one with its buffers grown, instead of allocating them again for every row.
struct RowPool {
  static constexpr size_t kKept = 8;
  std::vector<std::unique_ptr<RowState>> spare;
  std::vector<std::unique_ptr<BlobState>> spareBlobs;
};
// A state for a new row of c (from its pool when one is spare), its buffers empty.
RowState* TakeRowState(ConnState& c);
// Ends a row's state: its references dropped, kept in c's pool or deleted.
void EndRowState(RowState* r);
// The same for blobs (a memory blob's state is deleted).
void EndBlobState(BlobState* b);

// The table's columns now; re-read when the database's schema changed. NULL with err set.
const Schema* CurrentSchema(TableState& t, CNkObject* err);
// PRAGMA schema_version; the connection's layout cache is dropped when it moved. False with err.
bool SyncSchemaVersion(ConnState& c, int64_t& version, CNkObject* err);
// The cached layout of a table (name in any ASCII case) at the current version, or NULL.
std::shared_ptr<const Schema> CachedLayout(ConnState& c, std::string_view name);
// CurrentSchema when the version was just read by SyncSchemaVersion.
const Schema* CurrentSchemaAt(TableState& t, int64_t version, CNkObject* err);
// Reads one result row into values (first = the column of position 0).
void ReadValues(sqlite3_stmt* s, int first, const RowLayout& layout, std::vector<Value>& values);
// One column of the statement's row as a value (texts and blobs copied).
void ReadColumn(sqlite3_stmt* s, int col, Value& v);
// A value of the row by name: its position, else read by rowid (NULL when no such column).
// Unfetched values are fetched; a LazyBlob stays lazy.
const Value* FieldValue(const RowState& r, std::string_view name);
const Value* PositionValue(const RowState& r, int i);
// UTF-8 as UTF-16 into out (its buffer reused).
void WidenText(std::string_view utf8, std::u16string& out);
// A text of the row (conversion kept in the row), NULL when the value is NULL or not a text.
const NkWChar* TextField(const RowState& r, std::string_view name);
// The row object of its kind (+1) over state.
CNkRow* MakeRow(RowKind kind, RowState* state);
// Without the rowid the row still has its id, lazy blobs and models when idColumn (the rowid
// alias) was selected.
CNkRow* NewRow(TableState& t, const std::shared_ptr<const RowLayout>& layout, sqlite3_stmt* s,
               bool withRowid, bool readOnly, int idColumn = -1);
// A database blob of a row's column (+1).
CNkBlob* MakeDbBlob(ConnState& c, CNkDBDataSource* ds, const std::string& table,
                    const std::string& column, int64_t rowid);
CNkBlob* MakeMemoryBlob(std::string bytes);
// The value of a blob column of a row through the connection's cached statement, stepped in
// out (reset by the caller); false with err as an incremental blob open answers it.
bool StepBlobValue(ConnState& c, std::string_view table, std::string_view column, int64_t rowid,
                   Stmt& out, bool& isNull, CNkObject* err);
// All bytes of a blob column of a row, read in one piece; false with err (16 when NULL).
bool ReadBlobBytes(ConnState& c, const std::string& table, const std::string& column, int64_t rowid,
                   std::vector<uint8_t>& out, bool& isNull, CNkObject* err);
CNkCursor* MakeCursor(CursorState* state);

}  // namespace nkcore
