// CNkCursor: steps its statement one row per call; each step of an outside query runs under the
// time budget, time spent by the caller between rows does not count.
#include "common/access.h"
#include "common/errors.h"
#include "tables/table_state.h"

NK_IMPLEMENT_CLASS(CNkCursor, CNkObject)

namespace nkcore {

CursorState::~CursorState() {
  {
    ConnLock lock(conn->mutex);
    stmt.Reset();
  }
  if (table != nullptr) table->Release();
  ds->Release();
}

CNkCursor* MakeCursor(CursorState* state) {
  return Access::New<CNkCursor>(state);
}

}  // namespace nkcore

using namespace nkcore;

CNkCursor::CNkCursor(CursorState* state) : m_state(state) {}
CNkCursor::~CNkCursor() {
  delete m_state;
}

CNkRow* CNkCursor::NextRow() {
  CursorState& c = *m_state;
  ConnLock lock(c.conn->mutex);
  if (c.done || !c.stmt) return nullptr;
  if (c.budget) StartBudget(*c.conn);
  int rc = Step(*c.conn, c.stmt.get(), this);
  if (c.budget) StopBudget(*c.conn);
  if (rc != SQLITE_ROW) {
    c.done = true;
    c.stmt.Reset();  // frees the statement (and its read transaction) at once
    return nullptr;
  }
  if (c.table != nullptr)
    return NewRow(*Access::Table(c.table), c.layout, c.stmt.get(), c.withRowid, c.readOnly,
                  c.idColumn);
  auto* r = TakeRowState(*c.conn);
  r->ds = c.ds;
  r->ds->AddRef();
  r->conn = c.conn;
  r->layout = c.layout;
  ReadValues(c.stmt.get(), 0, *c.layout, r->values);
  r->changed.assign(r->values.size(), 0);
  r->textAt.assign(r->values.size(), nullptr);
  return MakeRow(RowKind::Plain, r);
}
