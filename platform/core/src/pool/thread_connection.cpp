// CNkThreadDBDataSource: a pooled connection of one thread, and its buffers of open sets.
#include "common/access.h"
#include "db/conn_state.h"
#include "model/factories.h"
#include "nkcore/dataset.h"
#include "nkcore/tileset.h"
#include "nkos/NkOs.h"
#include "pool/pool_state.h"

// Lends out a thread's database connection and remembers opened sets of tilesets between requests,
// so that they need not be opened again. Every lookup and store of a set or set id takes the
// connection's lock, then compares SQLite's data version, and empties both buffers when it moved.
// Objects kept by key skip that comparison. The state owns counted references and gives them back
// when the last reference to the connection goes.
NK_IMPLEMENT_CLASS(CNkThreadDBDataSource, CNkObject)

namespace nkcore {

// The order matters: sets and kept objects go first under the connection's lock, then the warm
// dataset, and the data source last.
ThreadConnState::~ThreadConnState() {
  {
    // The inner block ends the lock before ds is released, because conn was obtained from ds and
    // its mutex must not be held or touched after that.
    ConnLock lock(conn->mutex);
    for (auto& [id, set] : sets) set->Release();
    sets.clear();
    for (auto& [key, object] : kept) object->Release();
    kept.clear();
  }
  if (warm != nullptr) warm->Release();
  ds->Release();
}

namespace {

// The buffers hold what this connection saw; once another connection committed they may lie.
void CheckVersion(ThreadConnState& s) {
  // The caller must hold the connection's lock. A closed database or a failed query leaves the
  // buffers as they are.
  ConnState& c = *s.conn;
  if (c.db == nullptr) return;
  Stmt st;
  if (!PrepareInternal(c, "PRAGMA data_version", st, nullptr) ||
      sqlite3_step(st.get()) != SQLITE_ROW)
    return;
  // SQLite changes this value when another connection commits, not for commits made on this one.
  // The stored value starts at -1, so the first successful call stores the real version.
  const int64_t v = sqlite3_column_int64(st.get(), 0);
  if (v == s.dataVersion) return;
  for (auto& [id, set] : s.sets) set->Release();
  s.sets.clear();
  s.setIds.clear();
  s.dataVersion = v;
}

}  // namespace
}  // namespace nkcore

using namespace nkcore;

CNkThreadDBDataSource::CNkThreadDBDataSource(ThreadConnState* state) : m_state(state) {
  state->self = this;
}
CNkThreadDBDataSource::~CNkThreadDBDataSource() {
  delete m_state;
}

// Example: with the list's and the slot's references plus one user, the count is 3, so the open
// transaction is rolled back and the count then falls to 2. Once the connection has left the pool,
// inPool is false and this step is skipped.
int32_t CNkThreadDBDataSource::Release() {
  // Falling back to the pool's own two references means idle: no transaction may stay open.
  // Checked before the decrement, while this caller's reference keeps the object alive.
  if (GetRefCount() == 3 && m_state->inPool.load(std::memory_order_acquire))
    RollbackOpenTransaction(m_state->ds);
  return CNkObject::Release();
}

// Adds a reference for the caller, who must release it.
CNkDBDataSource* CNkThreadDBDataSource::DS() const {
  m_state->ds->AddRef();
  return m_state->ds;
}

// The pointer lives as long as this object. Two names that resolve to one path share the
// connection, so this may differ from the name just asked for.
const NkWChar* CNkThreadDBDataSource::DataSource() const {
  return m_state->name.c_str();
}
uint32_t CNkThreadDBDataSource::ThreadId() const {
  return m_state->threadId;
}
uint32_t CNkThreadDBDataSource::LastUsedTime() const {
  return m_state->lastUsed.load(std::memory_order_relaxed);
}
void CNkThreadDBDataSource::Active() {
  m_state->lastUsed.store(nkos::GetTickCount(), std::memory_order_relaxed);
}

// A hit carries a reference for the caller. The version check comes before the lookup so that a
// set from before a foreign commit is not returned.
CNkSetOfTileset* CNkThreadDBDataSource::FindSOTFromBuffer(uint32_t setId) {
  ConnLock lock(m_state->conn->mutex);
  CheckVersion(*m_state);
  auto it = m_state->sets.find(setId);
  if (it == m_state->sets.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

void CNkThreadDBDataSource::Add2SOTBuffer(uint32_t setId, CNkSetOfTileset* set) {
  if (set == nullptr) return;
  ConnLock lock(m_state->conn->mutex);
  CheckVersion(*m_state);
  CNkSetOfTileset*& slot = m_state->sets[setId];
  // Storing the same set again must not take a second reference, since the destructor releases one
  // per entry.
  if (slot == set) return;
  set->AddRef();
  if (slot != nullptr) slot->Release();
  slot = set;
}

void CNkThreadDBDataSource::Add2SOTBuffer(CNkSetOfTileset* set) {
  if (set != nullptr) Add2SOTBuffer(set->GetId(), set);
}

// With setId null this only tests whether the id is known; on a miss *setId is left untouched.
bool CNkThreadDBDataSource::FindSOTIdFromBuffer(int32_t geoClassId, uint32_t* setId) {
  ConnLock lock(m_state->conn->mutex);
  CheckVersion(*m_state);
  auto it = m_state->setIds.find(geoClassId);
  if (it == m_state->setIds.end()) return false;
  if (setId != nullptr) *setId = it->second;
  return true;
}

void CNkThreadDBDataSource::Add2SOTIdBuffer(int32_t geoClassId, uint32_t setId) {
  ConnLock lock(m_state->conn->mutex);
  CheckVersion(*m_state);
  m_state->setIds[geoClassId] = setId;
}

CNkObject* CNkThreadDBDataSource::KeptObject(const char* key) const {
  ConnLock lock(m_state->conn->mutex);
  return KeptInMap(m_state->kept, key);
}

// The version is not checked here, so these objects outlast commits by other connections.
void CNkThreadDBDataSource::KeepObject(const char* key, CNkObject* object) {
  ConnLock lock(m_state->conn->mutex);
  KeepInMap(m_state->kept, key, object);
}
