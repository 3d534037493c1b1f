// The authoriser and the time budget of outside SQL. Query texts (where clauses, read-only
// queries) may only read: SELECT, READ of user tables, FUNCTION (not load_extension) and
// RECURSIVE. ExecuteSQL texts may change data but not attach files, run pragmas, load
// extensions or steer transactions (the connection keeps its own transaction depth). Neither
// may call fts3_tokenizer: its one-argument form answers an address inside the process.
#include <cstring>

#include "common/text.h"
#include "db/conn_state.h"
#include "registry/registry.h"

namespace nkcore {
namespace {

bool IsRefusedFunction(const char* fn) {
  return fn != nullptr && (EqualsNoCase(std::string_view(fn), "load_extension") ||
                           EqualsNoCase(std::string_view(fn), "fts3_tokenizer"));
}

int Decide(const ConnState* c, int action, const char* a, const char* b) {
  switch (c->authMode) {
    case AuthMode::Internal:
      return SQLITE_OK;
    case AuthMode::Exec:
      switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_PRAGMA:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
          return SQLITE_DENY;
        case SQLITE_FUNCTION:
          return IsRefusedFunction(b) ? SQLITE_DENY : SQLITE_OK;
        default:
          return SQLITE_OK;
      }
    case AuthMode::Query:
      switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
          return SQLITE_OK;
        case SQLITE_READ:
          // The schema tables are no business of a where clause.
          return (a != nullptr && StartsWithNoCase(U16(a), u"sqlite_")) ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_FUNCTION:
          return IsRefusedFunction(b) ? SQLITE_DENY : SQLITE_OK;
        default:
          return SQLITE_DENY;
      }
  }
  return SQLITE_DENY;
}

// SQLite reports some refusals (functions) as plain errors: remember that this one was ours.
int Authorize(void* p, int action, const char* a, const char* b, const char*, const char*) {
  auto* c = static_cast<ConnState*>(p);
  const int answer = Decide(c, action, a, b);
  if (answer != SQLITE_OK) c->denied = true;
  return answer;
}

int Progress(void* p) {
  auto* c = static_cast<ConnState*>(p);
  if (c->budgetOn && std::chrono::steady_clock::now() > c->deadline) {
    c->timedOut = true;
    return 1;
  }
  return 0;
}

}  // namespace

void InstallHooks(ConnState& c) {
  sqlite3_set_authorizer(c.db, &Authorize, &c);
  sqlite3_progress_handler(c.db, 1000, &Progress, &c);
}

void StartBudget(ConnState& c) {
  c.timedOut = false;
  c.budgetOn = true;
  c.deadline = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(Registry::Get().Current().queryTimeMs);
}

void StopBudget(ConnState& c) {
  c.budgetOn = false;
}

}  // namespace nkcore
