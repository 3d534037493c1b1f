// CNkRow: values by position or name, read as the caller asks (value_convert), with texts
// converted when read and blob columns read by rowid only when asked.
#include <algorithm>
#include <memory>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/bindings.h"
#include "db/sql_text.h"
#include "tables/table_state.h"
#include "tables/value_convert.h"

// Hands out and stores the values of one row, together with cached UTF-16 texts made from them.
// Reads by position go through PositionValue, which fetches a value the row's query left unread;
// FieldValue also reaches columns the query did not select and keeps them in extra. The setters
// end in SetAt, which changes only memory and marks the position in changed. TakeRowState and
// EndRowState recycle row states through a pool on the connection, so buffers are kept from row to
// row. Value reads and writes take the connection lock, because a read may run a statement.
NK_IMPLEMENT_CLASS(CNkRow, CNkObject)

namespace nkcore {

RowState::~RowState() {
  // Both are null for a pooled state, as EndRowState takes the references over. They are released
  // here only when a state is deleted directly.
  if (table != nullptr) table->Release();
  if (ds != nullptr) ds->Release();
}

RowState* TakeRowState(ConnState& c) {
  auto* pool = static_cast<RowPool*>(c.rowPool.get());
  // The caller must hold the connection lock and fill in ds, conn and layout. A spare still has
  // its old values in place, for ReadValues to overwrite.
  if (pool == nullptr || pool->spare.empty()) return new RowState;
  RowState* r = pool->spare.back().release();
  pool->spare.pop_back();
  return r;
}

void EndRowState(RowState* r) {
  CNkTable* table = r->table;
  CNkDBDataSource* ds = r->ds;
  if (ds == nullptr || r->conn == nullptr) {
    delete r;
    return;
  }
  // The pool belongs to the connection, so a spare that kept these references could keep its own
  // data source alive.
  r->table = nullptr;
  r->ds = nullptr;
  {
    // The references are dropped after the lock: the last one may end the connection.
    ConnLock lock(r->conn->mutex);
    if (!r->conn->rowPool) r->conn->rowPool = std::make_shared<RowPool>();
    auto* pool = static_cast<RowPool*>(r->conn->rowPool.get());
    if (pool->spare.size() < RowPool::kKept) {
      r->self = nullptr;
      r->layout.reset();
      r->changed.clear();
      r->textAt.clear();
      // Only the count goes back to 0. The strings in texts stay and are refilled: after a row
      // with three texts, the next row's first three need no new string objects.
      r->textsUsed = 0;
      r->extra.clear();
      r->extraText.clear();
      r->rowid = 0;
      r->hasRowid = false;
      r->readOnly = true;
      r->isNew = false;
      r->unread = false;
      pool->spare.emplace_back(r);
      r = nullptr;
    }
  }
  delete r;
  if (table != nullptr) table->Release();
  ds->Release();
}

void ReadColumn(sqlite3_stmt* s, int col, Value& v) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
      v.type = Value::Int;
      v.i = sqlite3_column_int64(s, col);
      break;
    case SQLITE_FLOAT:
      v.type = Value::Real;
      v.d = sqlite3_column_double(s, col);
      break;
    case SQLITE_TEXT:
      v.type = Value::Text;
      // The text is requested before its size, so the size is that of the UTF-8 form. Passing it
      // keeps embedded zero characters.
      v.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                 static_cast<size_t>(sqlite3_column_bytes(s, col)));
      break;
    case SQLITE_BLOB: {
      v.type = Value::Blob;
      const void* p = sqlite3_column_blob(s, col);
      v.s.assign(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, col)));
      break;
    }
    default:
      v.type = Value::Null;
      break;
  }
}

void ReadValues(sqlite3_stmt* s, int first, const RowLayout& layout, std::vector<Value>& values) {
  const size_t n = layout.names.size();
  // Values reset in place: a reused row keeps its texts' buffers.
  values.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const int col = first + static_cast<int>(i);
    Value& v = values[i];
    v.type = Value::Null;
    v.i = 0;
    v.d = 0;
    v.s.clear();
    if (layout.lazy[i]) {
      // The column was selected as typeof(): only whether there is something to read.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
      std::string_view type = t ? t : "null";
      // A lazily selected column may hold something other than a blob. A "text" or "integer" gives
      // Unfetched, which PositionValue replaces with the real value, while a "blob" waits until
      // GetValue makes a blob object for it.
      v.type = type == "null" ? Value::Null : type == "blob" ? Value::LazyBlob : Value::Unfetched;
      continue;
    }
    ReadColumn(s, col, v);
  }
}

namespace {

// One column of the row's record, read by rowid: its value, or only its kind when lazy.
bool Fetch(const RowState& r, const std::string& column, bool lazy, Value& out) {
  // Only a row of a table with a known rowid can go back for a value; on false the caller keeps
  // what it had.
  if (r.table == nullptr || !r.hasRowid) return false;
  TableState& t = *Access::Table(r.table);
  std::string sql = "SELECT " + (lazy ? "typeof(" + QuoteIdent(column) + ")" : QuoteIdent(column)) +
                    " FROM " + QuoteIdent(t.name) + " WHERE rowid = ?1";
  Stmt st;
  if (!PrepareInternal(*r.conn, sql, st, nullptr)) return false;
  sqlite3_bind_int64(st.get(), 1, r.rowid);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  RowLayout one;
  one.Add(column, lazy);
  std::vector<Value> vals;
  ReadValues(st.get(), 0, one, vals);
  out = std::move(vals[0]);
  return true;
}

}  // namespace

const Value* PositionValue(const RowState& r, int i) {
  if (i < 0 || i >= static_cast<int>(r.values.size())) return nullptr;
  auto& v = const_cast<Value&>(r.values[static_cast<size_t>(i)]);
  if (v.type == Value::Unfetched) {
    Value got;
    // Filling in a const row is caching. If the fetch fails, the value stays Unfetched and the
    // next call tries again.
    if (Fetch(r, r.layout->names[static_cast<size_t>(i)], false, got)) v = std::move(got);
  }
  return &v;
}

const Value* FieldValue(const RowState& r, std::string_view name) {
  int i = r.layout->Find(name);
  if (i >= 0) return PositionValue(r, i);
  // The key is folded, so "Title" and "TITLE" share one entry and one read.
  const std::string key = Fold(name);
  auto it = r.extra.find(key);
  if (it == r.extra.end()) {
    if (r.table == nullptr) return nullptr;
    TableState& t = *Access::Table(r.table);
    const Schema* s = CurrentSchema(t, nullptr);
    if (s == nullptr) return nullptr;
    int col = s->Find(name);
    if (col < 0) return nullptr;
    const Column& c = s->cols[static_cast<size_t>(col)];
    Value v;
    if (!Fetch(r, c.name, c.lazy, v)) return nullptr;
    it = r.extra.emplace(key, std::move(v)).first;
  }
  // A lazy column can take two reads: one holding the text "abc" first comes back as Unfetched,
  // then as the text itself.
  if (it->second.type == Value::Unfetched) {
    Value got;
    if (Fetch(r, std::string(name), false, got)) it->second = std::move(got);
  }
  return &it->second;
}

void WidenText(std::string_view utf8, std::u16string& out) {
  // ASCII widens one to one into the kept buffer; anything else takes the full decoder.
  if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return (ch & 0x80) == 0; }))
    out.assign(utf8.begin(), utf8.end());
  else
    out = U16(utf8);
}

const NkWChar* TextField(const RowState& r, std::string_view name) {
  int i = r.layout->Find(name);
  const Value* v = nullptr;
  const std::u16string** slot = nullptr;
  if (i >= 0) {
    v = PositionValue(r, i);
    slot = &r.textAt[static_cast<size_t>(i)];
  } else {
    v = FieldValue(r, name);
    slot = &r.extraText[Fold(name)];
  }
  if (v == nullptr) return nullptr;
  // Each value is converted once; later calls return the same pointer until SetAt clears the slot.
  if (*slot == nullptr) {
    std::string converted;
    const std::string* text = &v->s;
    if (v->type != Value::Text) {
      if (!ToText(*v, converted)) return nullptr;
      text = &converted;
    }
    // The strings are held by pointer, so growing the vector leaves texts already handed out where
    // they are. A value set anew takes another string, and the earlier pointer stays readable
    // until the row ends.
    if (r.textsUsed == r.texts.size()) r.texts.push_back(std::make_unique<std::u16string>());
    std::u16string& out = *r.texts[r.textsUsed++];
    WidenText(*text, out);
    *slot = &out;
  }
  return (*slot)->c_str();
}

}  // namespace nkcore

using namespace nkcore;

CNkRow::CNkRow(RowState* state) : m_row(state) {
  state->self = this;
}
CNkRow::~CNkRow() {
  EndRowState(m_row);
}

int CNkRow::GetFieldCount() const {
  return static_cast<int>(m_row->layout->names.size());
}

const NkWChar* CNkRow::GetFieldName(int i) const {
  if (i < 0 || i >= GetFieldCount()) return nullptr;
  return m_row->layout->names16[static_cast<size_t>(i)].c_str();
}

int CNkRow::GetFieldIndex(const NkWChar* name) const {
  if (name == nullptr) return -1;
  return m_row->layout->Find(U8(name));
}

uint32_t CNkRow::GetId() const {
  return static_cast<uint32_t>(m_row->rowid);
}

bool CNkRow::IsNull(int i) const {
  ConnLock lock(m_row->conn->mutex);
  const Value* v = PositionValue(*m_row, i);
  // A position out of range also answers true, and so does an unknown name, which arrives as -1.
  return v == nullptr || v->type == Value::Null;
}

bool CNkRow::GetValue(int i, int32_t* out) const {
  ConnLock lock(m_row->conn->mutex);
  const Value* v = PositionValue(*m_row, i);
  int32_t x = 0;
  // The conversion goes into a local, so the caller's variable keeps its old value on false. No
  // error is raised.
  if (out == nullptr || v == nullptr || !ToInt32(*v, x)) return false;
  *out = x;
  return true;
}

bool CNkRow::GetValue(int i, double* out) const {
  ConnLock lock(m_row->conn->mutex);
  const Value* v = PositionValue(*m_row, i);
  double x = 0;
  if (out == nullptr || v == nullptr || !ToDouble(*v, x)) return false;
  *out = x;
  return true;
}

bool CNkRow::GetValue(int i, NkWChar* buf, int capacity) const {
  ConnLock lock(m_row->conn->mutex);
  const Value* v = PositionValue(*m_row, i);
  std::string text;
  if (buf == nullptr || capacity < 1 || v == nullptr || !ToText(*v, text)) return false;
  return CopyText(U16(text), buf, capacity);
}

bool CNkRow::GetValue(int i, CNkString& out) const {
  ConnLock lock(m_row->conn->mutex);
  const Value* v = PositionValue(*m_row, i);
  std::string text;
  if (v == nullptr || !ToText(*v, text)) return false;
  out = CNkString(U16(text));
  return true;
}

bool CNkRow::GetValue(int i, CNkBlob** blob) const {
  ConnLock lock(m_row->conn->mutex);
  const Value* v = PositionValue(*m_row, i);
  if (blob == nullptr || v == nullptr) return false;
  // The new blob gets its own copy of the bytes, so setting the row's value later does not change
  // it.
  if (v->type == Value::Blob) {
    *blob = MakeMemoryBlob(v->s);
    return true;
  }
  // Text and numbers give false here. A lazy blob is tied to the record by rowid, and its bytes
  // are read only when the new blob is used.
  if (v->type != Value::LazyBlob || m_row->table == nullptr || !m_row->hasRowid) return false;
  *blob = MakeDbBlob(*m_row->conn, m_row->ds, Access::Table(m_row->table)->name,
                     m_row->layout->names[static_cast<size_t>(i)], m_row->rowid);
  return true;
}

bool CNkRow::IsNull(const NkWChar* name) const {
  // Only the row's own columns are found by name here; others are not fetched as FieldValue would
  // do.
  return IsNull(GetFieldIndex(name));
}
bool CNkRow::GetValue(const NkWChar* name, int32_t* v) const {
  return GetValue(GetFieldIndex(name), v);
}
bool CNkRow::GetValue(const NkWChar* name, double* v) const {
  return GetValue(GetFieldIndex(name), v);
}
bool CNkRow::GetValue(const NkWChar* name, NkWChar* buf, int capacity) const {
  return GetValue(GetFieldIndex(name), buf, capacity);
}
bool CNkRow::GetValue(const NkWChar* name, CNkString& text) const {
  return GetValue(GetFieldIndex(name), text);
}
bool CNkRow::GetValue(const NkWChar* name, CNkBlob** blob) const {
  return GetValue(GetFieldIndex(name), blob);
}

namespace {

bool SetAt(CNkRow* row, RowState& r, int i, Value v) {
  if (i < 0 || i >= static_cast<int>(r.values.size())) {
    Raise(row, 5, err::kNoField, {Decimal(i)});
    return false;
  }
  r.values[static_cast<size_t>(i)] = std::move(v);
  r.changed[static_cast<size_t>(i)] = 1;
  // The cached text belongs to the old value; without this, TextField would keep returning it.
  r.textAt[static_cast<size_t>(i)] = nullptr;
  return true;
}

int IndexOrError(CNkRow* row, const NkWChar* name) {
  int i = row->GetFieldIndex(name);
  // Reported here with the name, since SetAt could only report the position -1.
  if (i < 0) Raise(row, 5, err::kNoField, {View(name)});
  return i;
}

}  // namespace

bool CNkRow::SetValue(int i, int32_t v) {
  ConnLock lock(m_row->conn->mutex);
  Value x;
  x.type = Value::Int;
  x.i = v;
  return SetAt(this, *m_row, i, std::move(x));
}

bool CNkRow::SetValue(int i, double v) {
  ConnLock lock(m_row->conn->mutex);
  Value x;
  x.type = Value::Real;
  x.d = v;
  return SetAt(this, *m_row, i, std::move(x));
}

bool CNkRow::SetValue(int i, const NkWChar* text) {
  ConnLock lock(m_row->conn->mutex);
  Value x;
  // A null text leaves the Value as constructed, the same as SetNull stores.
  if (text != nullptr) {
    x.type = Value::Text;
    x.s = U8(text);
  }
  return SetAt(this, *m_row, i, std::move(x));
}

bool CNkRow::SetValue(int i, CNkBlob* blob) {
  ConnLock lock(m_row->conn->mutex);
  Value x;
  if (blob != nullptr) {
    // The row takes a copy of the bytes, so later AddData calls on the blob do not reach it. A
    // failed read leaves the row's value and its changed mark as they were, and the blob's error
    // is copied to the row.
    if (!BlobBytes(blob, x.s)) {
      CopyError(this, blob);
      return false;
    }
    x.type = Value::Blob;
  }
  return SetAt(this, *m_row, i, std::move(x));
}

bool CNkRow::SetNull(int i) {
  ConnLock lock(m_row->conn->mutex);
  return SetAt(this, *m_row, i, Value{});
}

bool CNkRow::SetValue(const NkWChar* name, int32_t v) {
  int i = IndexOrError(this, name);
  return i >= 0 && SetValue(i, v);
}
bool CNkRow::SetValue(const NkWChar* name, double v) {
  int i = IndexOrError(this, name);
  return i >= 0 && SetValue(i, v);
}
bool CNkRow::SetValue(const NkWChar* name, const NkWChar* text) {
  int i = IndexOrError(this, name);
  return i >= 0 && SetValue(i, text);
}
bool CNkRow::SetValue(const NkWChar* name, CNkBlob* blob) {
  int i = IndexOrError(this, name);
  return i >= 0 && SetValue(i, blob);
}
bool CNkRow::SetNull(const NkWChar* name) {
  int i = IndexOrError(this, name);
  return i >= 0 && SetNull(i);
}
