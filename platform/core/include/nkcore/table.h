// Tables of a database and what they answer: query filters, cursors, rows with typed values,
// fields (columns) and schema changes, blobs.
#pragma once
#include <cstdint>
#include <optional>

#include "nkcore/dbdatasource.h"
#include "nkcore/process.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkString.h"

class CNkBlob;
class CNkCursor;
class CNkDBDataSource;
class CNkField;
class CNkFieldCollection;
class CNkRow;
namespace nkcore {
struct Access;
struct BlobState;
struct CursorState;
struct RowState;
struct TableState;
}  // namespace nkcore

// Which rows and columns a query reads. A value type. The where text is used verbatim after
// WHERE with its '?' values from Bindings(); an empty text reads every row.
class NKCORE_API CNkQueryFilter {
 public:
  CNkQueryFilter() = default;
  explicit CNkQueryFilter(const NkWChar* where) : m_where(where) {}
  void SetWhereClause(const NkWChar* where) { m_where = CNkString(where); }
  const NkWChar* GetWhereClause() const { return m_where.c_str(); }             // "" when none
  void SetQueryFields(const NkWChar* fields) { m_fields = CNkString(fields); }  // "" = all
  const NkWChar* GetQueryFields() const { return m_fields.c_str(); }
  void SetPrefixClause(const NkWChar* prefix) {
    m_prefix = CNkString(prefix);
  }  // DISTINCT, ALL, TOP n
  const NkWChar* GetPrefixClause() const { return m_prefix.c_str(); }
  CNkSqlBindings& Bindings() { return m_bindings; }
  const CNkSqlBindings& Bindings() const { return m_bindings; }

 private:
  CNkString m_where, m_fields, m_prefix;
  CNkSqlBindings m_bindings;
};

class NKCORE_API CNkTable : public CNkObject {
  NK_DECLARE_CLASS(CNkTable)
 public:
  const NkWChar* TableName() const;
  CNkDBDataSource* GetDataSource();  // +1: the connection's one data source
  CNkFieldCollection* GetFields();   // +1: the columns now, in column order; NULL on error
  // +1 cursor or NULL (error on the table). NULL filter = all rows. Rows of a readOnly cursor
  // cannot be written back.
  CNkCursor* QueryRows(const CNkQueryFilter* filter, bool readOnly = true);
  CNkRow* GetRow(uint32_t id);  // +1 writable row, or NULL (2)
  bool HasRow(uint32_t id);     // false when none (2) or on error
  // +1 writable row of that id with nothing read yet (a value is read when asked): for a write
  // back that needs no values. Its UpdateRow fails with 2 when no row has the id. NULL on error.
  CNkRow* RowOfId(uint32_t id);
  CNkRow* CreateRowBuffer();    // +1 empty writable row, all NULL
  bool InsertRow(CNkRow* row);  // writes the set columns; gives the row its new id
  bool UpdateRow(CNkRow* row);  // writes only the changed columns
  CNkBlob* CreateBlob();        // +1 empty memory blob
  bool AddField(CNkField* field);
  bool DelField(const NkWChar* name);
  bool ModifyField(CNkField* field);

 protected:
  explicit CNkTable(nkcore::TableState* state);
  ~CNkTable() override;
  friend struct nkcore::Access;
  nkcore::TableState* m_table;
};

class NKCORE_API CNkCursor : public CNkObject {
  NK_DECLARE_CLASS(CNkCursor)
 public:
  CNkRow* NextRow();  // +1, NULL at the end or on error (error on the cursor)

 protected:
  ~CNkCursor() override;

 private:
  friend struct nkcore::Access;
  explicit CNkCursor(nkcore::CursorState* state);
  nkcore::CursorState* m_state;
};

class NKCORE_API CNkRow : public CNkObject {
  NK_DECLARE_CLASS(CNkRow)
 public:
  int GetFieldCount() const;
  const NkWChar* GetFieldName(int i) const;      // NULL for a bad index
  int GetFieldIndex(const NkWChar* name) const;  // -1 when missing; case ignored
  uint32_t GetId() const;                        // the rowid (OBJID)
  bool IsNull(int i) const;                      // true also for a bad index
  bool GetValue(int i, int32_t* v) const;
  bool GetValue(int i, double* v) const;
  // At most capacity - 1 code units (never half a surrogate pair), then NUL; capacity counts the
  // NUL.
  bool GetValue(int i, NkWChar* buf, int capacity) const;
  bool GetValue(int i, CNkString& text) const;  // the whole text
  bool GetValue(int i, CNkBlob** blob) const;   // +1
  bool IsNull(const NkWChar* name) const;
  bool GetValue(const NkWChar* name, int32_t* v) const;
  bool GetValue(const NkWChar* name, double* v) const;
  bool GetValue(const NkWChar* name, NkWChar* buf, int capacity) const;
  bool GetValue(const NkWChar* name, CNkString& text) const;
  bool GetValue(const NkWChar* name, CNkBlob** blob) const;
  // Changes of the row buffer; the table's UpdateRow or InsertRow writes them.
  bool SetValue(int i, int32_t v);
  bool SetValue(int i, double v);
  bool SetValue(int i, const NkWChar* text);  // NULL sets NULL
  bool SetValue(int i, CNkBlob* blob);        // NULL sets NULL
  bool SetNull(int i);
  bool SetValue(const NkWChar* name, int32_t v);
  bool SetValue(const NkWChar* name, double v);
  bool SetValue(const NkWChar* name, const NkWChar* text);
  bool SetValue(const NkWChar* name, CNkBlob* blob);
  bool SetNull(const NkWChar* name);

 protected:
  explicit CNkRow(nkcore::RowState* state);
  ~CNkRow() override;
  friend struct nkcore::Access;
  nkcore::RowState* m_row;
};

// A column of a table. Made with new and released with Release.
class NKCORE_API CNkField : public CNkObject {
  NK_DECLARE_CLASS(CNkField)
 public:
  CNkField(const NkWChar* name, int type, int length, bool nullable);
  const NkWChar* GetName() const { return m_name.c_str(); }
  void SetName(const NkWChar* name) { m_name = CNkString(name); }
  const NkWChar* GetAlias() const { return m_alias.c_str(); }
  void SetAlias(const NkWChar* alias) { m_alias = CNkString(alias); }
  const NkWChar* GetGroup() const {
    return m_group ? m_group->c_str() : nullptr;
  }  // NULL until set
  void SetGroup(const NkWChar* group);
  int GetFieldType() const {
    return m_type;
  }  // 1 system key, 2 int, 3 real, 4 text, 5 time, 6 blob, 7 text
  void SetFieldType(int type) { m_type = type; }
  int GetLength() const { return m_length; }
  void SetLength(int length) { m_length = length; }
  bool GetEditEnable() const { return m_edit; }
  void SetEditEnable(bool edit) { m_edit = edit; }
  bool GetNullenable() const { return m_nullable; }
  void SetNullenable(bool nullable) { m_nullable = nullable; }
  bool IsSystemField() const { return m_system; }

 protected:
  ~CNkField() override;

 private:
  friend struct nkcore::Access;
  CNkString m_name, m_alias;
  std::optional<CNkString> m_group;
  int m_type, m_length;
  bool m_edit = true, m_nullable, m_system = false;
};

// Fields in order; holds one reference to each.
class NKCORE_API CNkFieldCollection : public CNkCollection {
  NK_DECLARE_CLASS(CNkFieldCollection)
 public:
  CNkFieldCollection();  // empty
  int Count() const { return CNkCollection::Count(); }
  CNkField* Item(int i) const;               // borrowed; NULL out of range
  void Add(CNkField* f);                     // AddRef: the caller releases its own
  int FindField(const NkWChar* name) const;  // index or -1; case ignored

 protected:
  ~CNkFieldCollection() override;
};

// Bytes of a blob column read incrementally, or a memory blob being written.
class NKCORE_API CNkBlob : public CNkObject {
  NK_DECLARE_CLASS(CNkBlob)
 public:
  int GetData(void* buffer, int room);               // >0 bytes read, 0 at the end, <0 error
  bool AddData(const void* bytes, uint32_t length);  // memory blobs only
  uint32_t GetLength() const;

 protected:
  ~CNkBlob() override;

 private:
  friend struct nkcore::Access;
  explicit CNkBlob(nkcore::BlobState* state);
  nkcore::BlobState* m_state;
};
