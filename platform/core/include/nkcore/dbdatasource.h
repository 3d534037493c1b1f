// A database connection (CNkDBDataSource): a model database on SQLite, a read-only tile store or a
// package; '?' parameters for SQL built by callers; connection strings of outside databases.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nkcore/process.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkString.h"

class CMyJsonObj;
class CNkBlob;
class CNkCursor;
class CNkDataset;
class CNkDBConnectionInfo;
class CNkTable;
namespace nkcore {
struct Access;
struct ConnState;
}  // namespace nkcore

// Values for the '?' parameters of a statement, in order. A value type; Blob copies the bytes.
class NKCORE_API CNkSqlBindings {
 public:
  CNkSqlBindings& Int(int64_t v);
  CNkSqlBindings& Real(double v);
  CNkSqlBindings& Text(const NkWChar* text);  // NULL binds NULL
  CNkSqlBindings& Null();
  CNkSqlBindings& Blob(const CNkBlob* blob);  // NULL binds NULL
  int Count() const { return static_cast<int>(m_values.size()); }
  void Clear() { m_values.clear(); }

  struct Value {
    enum Kind { kNull, kInt, kReal, kText, kBlob } kind = kNull;
    int64_t i = 0;
    double d = 0;
    std::string bytes;  // UTF-8 text or blob bytes
  };
  const std::vector<Value>& Values() const { return m_values; }

 private:
  std::vector<Value> m_values;
};

class NKCORE_API CNkDBDataSource : public CNkObject {
  NK_DECLARE_CLASS(CNkDBDataSource)
 public:
  const NkWChar* GetName() const;
  bool IsReadOnlyDataSource() const;  // tile store or package
  CNkDataset* OpenDataset();          // the connection's one dataset object (+1), or NULL (12)
  CNkTable* OpenTable(const NkWChar* tableName);  // +1 plain table, rows CNkRow; NULL (2)
  // Exactly one statement; no ATTACH, PRAGMA or extension loading. Errors also go to the dataset.
  bool ExecuteSQL(const NkWChar* sql);
  bool ExecuteSQL(const NkWChar* sql, const CNkSqlBindings& params);
  CNkCursor* ReadOnlyQuery(const NkWChar* sql);  // one SELECT, rows by position; +1 or NULL
  bool BeginTransaction();                       // depth 0: BEGIN IMMEDIATE; nested: a savepoint
  bool CommitTransaction();                      // true also without a transaction
  bool CommitTransactionRetain();                // commits exactly as CommitTransaction
  bool RollbackTransaction();                    // true also without a transaction
  bool InTransaction() const;
  // ours: reads that belong together under one read transaction, so the read lock is taken once
  // and they see one state. Begins nothing inside a transaction (false then); EndRead ends only
  // what BeginRead began. No writes between the two.
  bool BeginRead();
  void EndRead();
  // ours: marks for caches kept above the core, from SQLite's data version of the file, which
  // moves with every commit to it: this connection's, another connection's, another process's.
  // TransactionDataVersion: the version of what the open transaction reads, or a read of
  // BeginRead once it has read; false outside both, and once a transaction has written rows or
  // schema (what it reads then may be rolled back).
  bool TransactionDataVersion(uint32_t& version);
  // LastCommit: after this connection's last commit, while nothing has been written or committed
  // since: the version it left and the rows it wrote (triggers' rows too); false if it changed the
  // schema or is no longer the last change.
  bool LastCommit(uint32_t& version, int64_t& rows);
  // ours: one object per key that the layers above keep with this connection (it holds one
  // reference; NULL drops it); they go when the connection closes.
  CNkObject* KeptObject(const char* key) const;  // borrowed, or NULL
  void KeepObject(const char* key, CNkObject* object);
  CNkDBConnectionInfo* GetConnectionInfo();  // +1
  // Read-only data sources: the store's entries by normalised path.
  bool GetTileJson(const NkWChar* path, CMyJsonObj& json);
  // The entry's bytes (NkAnswerAlloc; free with nkFreeMem), *typeText = its type with the dot.
  uint8_t* GetTileData(const NkWChar* path, CNkString* typeText, uint32_t* outLen);
  bool GetRootTileJson(CMyJsonObj& json);
  const NkWChar* MapName() const;
  bool Extent(double e[6]) const;  // west, east, south, north, top, bottom; false when absent

 protected:
  ~CNkDBDataSource() override;

 private:
  friend struct nkcore::Access;
  explicit CNkDBDataSource(nkcore::ConnState* state);
  nkcore::ConnState* m_state;
};

// Where an outside database lives, parsed from a URL or a "key=value;..." text.
class NKCORE_API CNkDBConnectionInfo : public CNkObject {
  NK_DECLARE_CLASS(CNkDBConnectionInfo)
 public:
  // +1 or NULL with 5 on error (error may be NULL); a password never shows in the error text.
  static CNkDBConnectionInfo* FromConnectionString(const NkWChar* text, CNkObject* error);
  const NkWChar* GetServer() const;
  int GetPort() const;  // 0 = the scheme's default
  const NkWChar* GetDatabase() const;
  void SetDatabase(const NkWChar* path);
  const NkWChar* GetUser() const;
  const NkWChar* GetPassword() const;
  const NkWChar* GetProvider() const;
  bool IsSecure() const;
  CNkString ToString() const;  // the password shown as "***"

 protected:
  ~CNkDBConnectionInfo() override;

 private:
  friend struct nkcore::Access;
  CNkDBConnectionInfo();
  CNkString m_server, m_database, m_user, m_password, m_provider;
  int m_port = 0;
  bool m_secure = false;
};
