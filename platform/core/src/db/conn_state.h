// What a database connection (CNkDBDataSource) holds: the SQLite handle, its mutex, settings,
// statement cache, query budget, transaction depth, read-only store facts and, for a package,
// its read-only model database.
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/statement_cache.h"
#include "registry/snapshot.h"

class CNkDataset;
class CNkDBDataSource;
class CNkObject;

namespace nkcore {

enum class AuthMode : uint8_t { Internal, Exec, Query };

struct Schema;  // tables/table_state.h

// The column layouts of the tables opened on a connection, read at one schema version (PRAGMA
// schema_version, which every schema change of any connection raises). A rolled-back schema
// change takes the version back, so rollbacks drop the cache too.
struct LayoutCache {
  int64_t version = -1;
  uint64_t generation = 0;  // raised at every drop: table objects re-check their layout
  std::unordered_map<std::string, std::shared_ptr<const Schema>> byName;  // folded table name
  void Drop() {
    byName.clear();
    version = -1;
    ++generation;
  }
};

struct ConnState {
  CNkDBDataSource* self = nullptr;
  std::recursive_mutex mutex;  // every method of every object of this connection takes it
  sqlite3* db = nullptr;       // NULL for a package without its store
  SourceKind kind = SourceKind::Model;
  bool readOnly = false;
  std::u16string name;
  std::string path;       // the file (a package: its folder)
  std::string storePath;  // a package: its tile store file
  uint32_t busyTimeoutMs = 5000;
  uint32_t maxValueBytes = 64u << 20;  // SQLite's length limit

  // read-only stores and packages
  std::u16string mapName;
  bool hasExtent = false;
  double extent[6] = {};
  std::u16string root = u"tileset.json";
  std::string datasetPath;           // a package's model database ("main.nkd"), when named
  CNkDBDataSource* inner = nullptr;  // that database, opened on first use (counted)

  StatementCache cache;
  // PRAGMA schema_version, read several times in every transaction: kept out of the cache.
  sqlite3_stmt* schemaVersion = nullptr;
  AuthMode authMode = AuthMode::Internal;
  bool denied = false;  // the authoriser refused something of the statement being prepared
  bool budgetOn = false;
  bool timedOut = false;
  std::chrono::steady_clock::time_point deadline;
  int depth = 0;         // transaction depth
  bool reading = false;  // a read transaction of BeginRead is open
  // Counts the reads of BeginRead; the schema version read inside the one of readSchemaSerial
  // (it cannot move while that read writes nothing).
  uint64_t readSerial = 0, readSchemaSerial = 0;
  int64_t readSchema = -1;
  CNkDataset* dataset = nullptr;  // not counted: the dataset clears it when it goes
  // What the open transaction began at (a data version is refused once rows or schema moved),
  // and what the last commit left (txnVersion is then the version after it).
  int64_t txnSchema = -1, txnRows = -1;
  uint32_t txnVersion = 0;
  bool committed = false;  // txnRows, txnVersion name the last commit, which changed no schema
  int64_t committedRows = 0;
  std::map<std::string, CNkObject*, std::less<>> kept;  // counted: objects of the layers above
  LayoutCache layouts;
  std::shared_ptr<void> rowPool;  // the tables' RowPool of this connection, made on first use
  std::string scratchSql;         // SQL built for one lookup: grown once, no allocation after

  ~ConnState();
};

using ConnLock = std::lock_guard<std::recursive_mutex>;

// Objects kept for the layers above under a key (the map holds one reference each).
using KeptObjects = std::map<std::string, CNkObject*, std::less<>>;
CNkObject* KeptInMap(const KeptObjects& kept, const char* key);         // borrowed, or NULL
void KeepInMap(KeptObjects& kept, const char* key, CNkObject* object);  // NULL drops it

// Drops one reference of an object that lives on a connection under the connection's lock, so
// the connection never hands out an object that is going away; ds is kept alive meanwhile.
int32_t ReleaseUnderConnLock(CNkObject& self, CNkDBDataSource& ds, ConnState& conn);

// A statement checked out of the connection's cache, handed back on destruction.
class Stmt {
 public:
  Stmt() = default;
  Stmt(ConnState* c, sqlite3_stmt* s) : m_c(c), m_s(s) {}
  Stmt(Stmt&& o) noexcept : m_c(o.m_c), m_s(o.m_s) { o.m_s = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { Reset(); }
  void Reset();
  sqlite3_stmt* get() const { return m_s; }
  explicit operator bool() const { return m_s != nullptr; }

 private:
  ConnState* m_c = nullptr;
  sqlite3_stmt* m_s = nullptr;
};

// Prepares one statement under mode. On failure sets the error on err (403 when the authoriser
// refused or more than one statement was given, else 13 with SQLite's message) and answers false.
bool Prepare(ConnState& c, AuthMode mode, std::string_view sql, Stmt& out, CNkObject* err);
// Internal statements of the core (its own SQL): prepared without restrictions.
inline bool PrepareInternal(ConnState& c, std::string_view sql, Stmt& out, CNkObject* err) {
  return Prepare(c, AuthMode::Internal, sql, out, err);
}
// Steps a statement; maps SQLITE_BUSY, an interrupt by the budget and other failures onto err.
int Step(ConnState& c, sqlite3_stmt* s, CNkObject* err);
// SQLite's failure rc as the core's error on err.
void SetDbError(ConnState& c, int rc, CNkObject* err);
// PRAGMA schema_version now; false with the error on err.
bool ReadSchemaVersion(ConnState& c, int64_t& version, CNkObject* err);
// Runs internal SQL to its end (no rows expected); false with the error on err.
bool ExecInternal(ConnState& c, std::string_view sql, CNkObject* err);

void InstallHooks(ConnState& c);  // authoriser and progress handler
void StartBudget(ConnState& c);   // the query time budget for the next step
void StopBudget(ConnState& c);

}  // namespace nkcore
