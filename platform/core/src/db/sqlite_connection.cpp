// SQLite connections with the core's settings, and the statement plumbing every table uses:
// preparation through the statement cache (one statement per text), stepping, error mapping.
#include <cstring>
#include <map>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/conn_state.h"
#include "db/open_source.h"
#include "nkcore/dbdatasource.h"

namespace nkcore {

// Statements go before the handle they were prepared on. sqlite3_close_v2 puts the real close off
// while a statement is still open, where sqlite3_close would refuse.
ConnState::~ConnState() {
  cache.Clear();
  sqlite3_finalize(schemaVersion);
  if (db != nullptr) sqlite3_close_v2(db);
  if (inner != nullptr) inner->Release();
  for (auto& [key, object] : kept) object->Release();
}

// The string_view lookup builds no temporary string; the answer carries no reference for the
// caller.
CNkObject* KeptInMap(const KeptObjects& kept, const char* key) {
  const auto at = kept.find(std::string_view(key));
  return at == kept.end() ? nullptr : at->second;
}

// The new object is counted before the old one is released, so keeping the same object again
// cannot destroy it. The old one goes last, when the map no longer holds it, since its destructor
// may run then. NULL for an unknown key does nothing.
void KeepInMap(KeptObjects& kept, const char* key, CNkObject* object) {
  if (object != nullptr) object->AddRef();
  auto at = kept.find(std::string_view(key));
  if (at == kept.end()) {
    if (object != nullptr) kept.emplace(key, object);
    return;
  }
  CNkObject* old = at->second;
  if (object != nullptr) {
    at->second = object;
  } else {
    kept.erase(at);
  }
  old->Release();
}

// The statement held so far goes back to the cache first. Without the self test, Reset would give
// away the very statement being moved.
Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    Reset();
    m_c = o.m_c;
    m_s = o.m_s;
    o.m_s = nullptr;
  }
  return *this;
}

// Hands the statement back to the cache instead of finalizing it. A second call does nothing, as
// m_s is then null.
void Stmt::Reset() {
  if (m_s != nullptr && m_c != nullptr) m_c->cache.Give(m_s);
  m_s = nullptr;
}

// The mask reduces an extended code to its primary one: SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
// SQLITE_BUSY. The general message comes from the handle, so call this before other SQLite calls
// on it overwrite the text.
void SetDbError(ConnState& c, int rc, CNkObject* err) {
  switch (rc & 0xFF) {
    case SQLITE_AUTH:
      Raise(err, 403, err::kForbidden);
      return;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      Raise(err, 13, err::kBusy);
      return;
    case SQLITE_INTERRUPT:
      // An interrupt that the budget did not cause is reported as a general failure.
      if (c.timedOut) {
        Raise(err, 13, err::kTimeout);
        return;
      }
      break;
    case SQLITE_READONLY:
      Raise(err, 12, err::kReadOnly);
      return;
    default:
      break;
  }
  const char* msg = c.db != nullptr ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
  Raise(err, 13, err::kDbFailed, {U16(msg ? msg : "")});
}

// Looks in the cache first and compiles only on a miss. A statement is cached once it has passed
// all the checks, so refused text is compiled and refused anew each time. The mode in the key
// keeps a text prepared for Internal from being handed out for Query.
bool Prepare(ConnState& c, AuthMode mode, std::string_view sql, Stmt& out, CNkObject* err) {
  out.Reset();
  if (c.db == nullptr) {
    Raise(err, 12, err::kReadOnly);
    return false;
  }
  // The key is the mode's digit and the SQL; built on the stack when short, so that a cached
  // statement costs no allocation.
  char shortKey[256];
  std::string longKey;
  std::string_view key;
  // A text of 255 bytes still fits, as the mode digit makes it 256; the key needs no NUL.
  if (sql.size() < sizeof shortKey) {
    shortKey[0] = static_cast<char>('0' + static_cast<int>(mode));
    std::memcpy(shortKey + 1, sql.data(), sql.size());
    key = std::string_view(shortKey, sql.size() + 1);
  } else {
    longKey.reserve(sql.size() + 1);
    longKey.push_back(static_cast<char>('0' + static_cast<int>(mode)));
    longKey.append(sql);
    key = longKey;
  }
  if (sqlite3_stmt* s = c.cache.Take(key)) {
    out = Stmt(&c, s);
    return true;
  }
  // The authoriser runs inside sqlite3_prepare_v3 and reads authMode, so the mode must be set
  // before it; denied is cleared so that an old refusal is not taken for this one.
  c.authMode = mode;
  c.denied = false;
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  const char* end = sql.data() + sql.size();
  int rc = sqlite3_prepare_v3(c.db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &s, &tail);
  bool second = false;
  // Whatever follows the first statement may only be blanks, comments and semicolons.
  while (rc == SQLITE_OK && s != nullptr && tail != nullptr && tail < end) {
    sqlite3_stmt* extra = nullptr;
    const char* next = nullptr;
    // The tail is compiled but not run. "SELECT 1; -- done" yields no further statement and
    // passes; "SELECT 1; SELECT 2" yields one and ends in 403, as does a tail that does not
    // compile.
    int rc2 = sqlite3_prepare_v2(c.db, tail, static_cast<int>(end - tail), &extra, &next);
    if (rc2 != SQLITE_OK || extra != nullptr) {
      sqlite3_finalize(extra);
      second = true;
      break;
    }
    if (next == nullptr || next <= tail) break;
    tail = next;
  }
  // Set back before any of the returns below, so that the core's direct prepares, such as the one
  // in CheckMeta, run without limits.
  c.authMode = AuthMode::Internal;
  if (rc != SQLITE_OK) {
    // Turns a refusal that SQLite reported under another code into 403.
    if (c.denied) rc = SQLITE_AUTH;
    SetDbError(c, rc, err);
    sqlite3_finalize(s);
    return false;
  }
  // Blank or comment-only text compiles without an error but gives no statement.
  if (s == nullptr) {
    Raise(err, 13, err::kDbFailed, {u"empty statement"});
    return false;
  }
  if (second) {
    sqlite3_finalize(s);
    Raise(err, 403, err::kForbidden);
    return false;
  }
  c.cache.Put(key, s);
  out = Stmt(&c, s);
  return true;
}

// SQLITE_ROW and SQLITE_DONE leave err alone; every other code sets it.
int Step(ConnState& c, sqlite3_stmt* s, CNkObject* err) {
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) SetDbError(c, rc, err);
  return rc;
}

// The statement is prepared on first use and kept in c.schemaVersion. On failure version is left
// as it was.
bool ReadSchemaVersion(ConnState& c, int64_t& version, CNkObject* err) {
  if (c.db == nullptr) {
    Raise(err, 12, err::kReadOnly);
    return false;
  }
  if (c.schemaVersion == nullptr) {
    c.authMode = AuthMode::Internal;
    c.denied = false;
    const int rc = sqlite3_prepare_v3(c.db, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT,
                                      &c.schemaVersion, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(c.schemaVersion);
      c.schemaVersion = nullptr;
      SetDbError(c, rc, err);
      return false;
    }
  }
  const int rc = Step(c, c.schemaVersion, err);
  if (rc == SQLITE_ROW) version = sqlite3_column_int64(c.schemaVersion, 0);
  // The column is read before the reset. The reset must follow even after a failure: a statement
  // left in mid-step would hold its read transaction open.
  sqlite3_reset(c.schemaVersion);
  return rc == SQLITE_ROW;
}

bool ExecInternal(ConnState& c, std::string_view sql, CNkObject* err) {
  Stmt st;
  if (!PrepareInternal(c, sql, st, err)) return false;
  int rc;
  while ((rc = Step(c, st.get(), err)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// Without SQLITE_OPEN_CREATE a missing file is an error and no empty database appears.
// SQLITE_OPEN_NOMUTEX leaves locking to ConnState::mutex. On success the hooks hold the address of
// c, so c must stay in place as long as the handle.
bool OpenSqlite(ConnState& c, const std::string& path, bool readOnly, OpenError& e) {
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &c.db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const char* msg = c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
    e = {13, Fill(err::kOpenFailed, {c.name, U16(msg ? msg : "")})};
    // A failed open can still leave a handle, which has to be closed once its message has been
    // read.
    sqlite3_close_v2(c.db);
    c.db = nullptr;
    return false;
  }
  sqlite3* db = c.db;
  // "f" is not a string in SQL: an unknown column must fail, not match every row.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Defensive mode stops SQL from damaging the file on purpose, for instance through
  // writable_schema or direct writes to shadow tables.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Debian builds enable the two-argument fts3_tokenizer, which installs a tokenizer from any
  // 8 bytes a statement supplies.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  // A limit of 0 makes ATTACH fail in every AuthMode, the core's own SQL included.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  // Every connection runs outside where texts and queries, which could otherwise build values
  // of hundreds of MB per row (randomblob, printf widths).
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(c.maxValueBytes));
  sqlite3_busy_timeout(db, static_cast<int>(c.busyTimeoutMs));
  c.readOnly = readOnly;
  InstallHooks(c);
  return true;
}

// Opening a file does not yet read it, so this first query is also where a file that is no
// database shows up.
bool CheckMeta(ConnState& c, const char* wanted, std::string* foundKind, OpenError& e) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(c.db, "SELECT KEY, VALUE FROM NK_META", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    // A damaged or unreadable file is reported with SQLite's message; any other failure, such as a
    // missing NK_META table, counts as an unsupported file.
    const int primary = sqlite3_extended_errcode(c.db) & 0xFF;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN ||
        primary == SQLITE_IOERR)
      e = {13, Fill(err::kOpenFailed, {c.name, U16(sqlite3_errmsg(c.db))})};
    else
      e = {13, Fill(err::kUnsupported, {c.name})};
    sqlite3_finalize(s);
    return false;
  }
  std::map<std::string, std::string> meta;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    // Rows without a key are skipped, a NULL value reads as "", and of two rows with one key the
    // later wins.
    if (k != nullptr) meta[k] = v ? v : "";
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) {
    e = {13, Fill(err::kOpenFailed, {c.name, U16(sqlite3_errmsg(c.db))})};
    return false;
  }
  // Filled before the comparison, so the caller learns the real kind even when the check fails.
  if (foundKind != nullptr) *foundKind = meta["kind"];
  if (meta["kind"] != wanted || meta["schema"] != "1") {
    e = {13, Fill(err::kUnsupported, {c.name})};
    return false;
  }
  return true;
}

namespace {

// Journal mode and synchronous are set on writable connections only; the cache settings below
// apply to read-only ones too.
bool TuneModel(ConnState& c, OpenError& e) {
  if (!c.readOnly) {
    sqlite3_stmt* s = nullptr;
    std::string mode;
    // The mode is asked first, so a file already in WAL is not switched again.
    if (sqlite3_prepare_v2(c.db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      mode = Fold(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    sqlite3_finalize(s);
    if (mode != "wal" &&
        sqlite3_exec(c.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
      e = {13, Fill(err::kOpenFailed, {c.name, U16(sqlite3_errmsg(c.db))})};
      return false;
    }
    // In WAL mode NORMAL syncs less often: a power cut may lose the last commits but does not
    // corrupt the file.
    sqlite3_exec(c.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }
  // A negative cache_size counts KiB, so -4096 is 4 MiB; the mmap size is 256 MiB. Failures are
  // ignored, as these settings change speed, not results.
  sqlite3_exec(c.db,
               "PRAGMA cache_size=-4096; PRAGMA mmap_size=268435456; PRAGMA temp_store=MEMORY; "
               "PRAGMA trusted_schema=OFF",
               nullptr, nullptr, nullptr);
  return true;
}

// From here the data source owns c; self points back without a reference, which would otherwise
// keep the pair alive for good.
CNkDBDataSource* Wrap(ConnState* c) {
  CNkDBDataSource* ds = Access::New<CNkDBDataSource>(c);
  c->self = ds;
  return ds;
}

}  // namespace

// The checks run in order and stop at the first failure, whose text stays in e. Deleting c closes
// whatever was opened.
CNkDBDataSource* OpenReadOnlyModel(const std::u16string& name, const std::string& path,
                                   const Snapshot& s, OpenError& e) {
  auto* c = new ConnState;
  c->name = name;
  c->path = path;
  c->kind = SourceKind::Model;
  c->busyTimeoutMs = s.busyTimeoutMs;
  c->maxValueBytes = s.maxValueBytes;
  if (!OpenSqlite(*c, path, true, e) || !CheckMeta(*c, "model", nullptr, e) || !TuneModel(*c, e)) {
    delete c;
    return nullptr;
  }
  return Wrap(c);
}

// Opens by the kind in r and, if NK_META names the other one, opens again by that. A file resolved
// as Model whose meta says tilestore ends up as a read-only TileStore.
CNkDBDataSource* OpenDataSource(const Resolved& r, const Snapshot& s, OpenError& e) {
  auto* c = new ConnState;
  c->name = r.name;
  c->path = r.osPath;
  c->kind = r.kind;
  c->busyTimeoutMs = s.busyTimeoutMs;
  c->maxValueBytes = s.maxValueBytes;
  bool ok = false;
  if (r.kind == SourceKind::Package) {
    ok = OpenPackage(*c, e);
  } else {
    const bool store = r.kind == SourceKind::TileStore;
    std::string found;
    ok = OpenSqlite(*c, r.osPath, store, e) &&
         CheckMeta(*c, store ? "tilestore" : "model", &found, e);
    // A known kind with a schema other than "1" comes here too and fails again in the second
    // CheckMeta.
    if (!ok && c->db != nullptr && (found == "model" || found == "tilestore")) {
      // The header's hint was wrong; the file's own NK_META decides.
      c->cache.Clear();
      sqlite3_finalize(c->schemaVersion);
      c->schemaVersion = nullptr;
      sqlite3_close_v2(c->db);
      c->db = nullptr;
      const bool isStore = found == "tilestore";
      c->kind = isStore ? SourceKind::TileStore : SourceKind::Model;
      // Clears the first attempt's error, so that e describes the second one.
      e = {};
      ok = OpenSqlite(*c, r.osPath, isStore, e) && CheckMeta(*c, found.c_str(), nullptr, e);
    }
    if (ok && c->kind == SourceKind::TileStore) ReadStoreMeta(*c);
    // Runs after the kind is settled, so a tile store is not switched to WAL.
    if (ok && c->kind == SourceKind::Model) ok = TuneModel(*c, e);
  }
  if (!ok) {
    delete c;
    return nullptr;
  }
  return Wrap(c);
}

}  // namespace nkcore
