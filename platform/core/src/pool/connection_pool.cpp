// CConnectionPool: one connection per (thread, real database path). Each thread finds its
// connections in thread-local maps: by the exact name bytes while the registry is unchanged (one
// atomic load, no lock), else by resolving the name. Only the owner thread removes its
// connections: when it ends, and (at most once a minute) those idle past "idleCloseSeconds".
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/conn_state.h"
#include "db/open_source.h"
#include "model/factories.h"
#include "nkcore/dataset.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "pool/pool_state.h"
#include "registry/registry.h"

namespace nkcore {
namespace {

constexpr uint32_t kSweepEveryMs = 60000;

struct PoolList {
  std::recursive_mutex mutex;
  std::vector<CNkThreadDBDataSource*> items;  // creation order; one reference each
};

PoolList& List() {
  static PoolList* list =
      new PoolList;  // never destroyed: threads may end after static destructors
  return *list;
}

void Unlist(const std::vector<CNkThreadDBDataSource*>& gone) {
  PoolList& l = List();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  for (auto* c : gone) {
    Access::Thread(c)->inPool.store(false, std::memory_order_release);
    auto it = std::find(l.items.begin(), l.items.end(), c);
    if (it != l.items.end()) l.items.erase(it);
  }
}

// Drops the pool's two references of each (list, then slot), outside the pool's lock.
void Drop(const std::vector<CNkThreadDBDataSource*>& gone) {
  Unlist(gone);
  for (auto* c : gone) {
    c->Release();
    c->Release();
  }
}

// Looks names up by their bytes without making a string of them.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct ThreadSlots {
  uint64_t generation = 0;
  std::unordered_map<std::string, CNkThreadDBDataSource*, NameHash, std::equal_to<>>
      byName;  // exact bytes
  std::unordered_map<std::string, CNkThreadDBDataSource*>
      byPath;  // real path -> connection (slot reference)
  std::unordered_map<std::string, std::string> pathOfName;  // where each name resolved to
  uint32_t lastSweep = 0;
  bool swept = false;

  ~ThreadSlots() {
    std::vector<CNkThreadDBDataSource*> gone;
    for (auto& [path, c] : byPath) gone.push_back(c);
    byName.clear();
    byPath.clear();
    Drop(gone);
  }

  void Remove(const std::vector<CNkThreadDBDataSource*>& gone) {
    for (auto* c : gone) {
      for (auto it = byName.begin(); it != byName.end();)
        it = it->second == c ? byName.erase(it) : std::next(it);
      byPath.erase(Access::Thread(c)->path);
    }
    Drop(gone);
  }

  int CloseIdle(uint32_t now, uint32_t idleMs, const CNkThreadDBDataSource* keep) {
    std::vector<CNkThreadDBDataSource*> gone;
    for (auto& [path, c] : byPath)
      if (c != keep && now - c->LastUsedTime() >= idleMs) gone.push_back(c);
    Remove(gone);
    return static_cast<int>(gone.size());
  }

  void MaybeSweep(uint32_t now, const Snapshot& s, const CNkThreadDBDataSource* keep) {
    if (swept && now - lastSweep < kSweepEveryMs) return;
    swept = true;
    lastSweep = now;
    CloseIdle(now, s.idleCloseSeconds * 1000u, keep);
  }
};

thread_local ThreadSlots t_slots;

void Fail(uint64_t* error, int code, const std::u16string& text) {
  NkErrorUtils::StoreError(error, NkErrorUtils::CreateError(code, text.c_str()));
}

CNkThreadDBDataSource* Use(ThreadSlots& ts, const Snapshot& s, CNkThreadDBDataSource* c) {
  c->AddRef();
  const uint32_t now = nkos::GetTickCount();
  Access::Thread(c)->lastUsed.store(now, std::memory_order_relaxed);
  ts.MaybeSweep(now, s, c);
  return c;
}

}  // namespace
}  // namespace nkcore

using namespace nkcore;

CConnectionPool::CConnectionPool() = default;
CConnectionPool::~CConnectionPool() = default;

CConnectionPool* CConnectionPool::CreateInstance(bool create) {
  static std::atomic<CConnectionPool*> instance{nullptr};
  static std::once_flag once;
  if (create)
    std::call_once(once, [] { instance.store(new CConnectionPool(), std::memory_order_release); });
  return instance.load(std::memory_order_acquire);
}

CNkThreadDBDataSource* CConnectionPool::GetConnection(const char* dataSource, uint64_t* error) {
  if (dataSource == nullptr || *dataSource == '\0') {
    Fail(error, 6, Fill(err::kNoSourceName));
    return nullptr;
  }
  ThreadSlots& ts = t_slots;
  const Snapshot& snap = Registry::Get().Current();
  if (ts.generation == snap.generation) {
    auto it = ts.byName.find(std::string_view(dataSource));
    if (it != ts.byName.end()) return Use(ts, snap, it->second);
  } else {
    ts.byName.clear();
    ts.generation = snap.generation;
  }

  const std::string key(dataSource);
  const std::u16string name16 = NkStringUtils::FromAnsi(key);
  Resolved r;
  if (!ResolveSource(snap, name16, r)) {
    Fail(error, 2, Fill(err::kSourceNotFound, {name16}));
    return nullptr;
  }
  // A name that now resolves elsewhere takes its old connection out of the pool.
  auto prev = ts.pathOfName.find(key);
  if (prev != ts.pathOfName.end() && prev->second != r.osPath) {
    const std::string old = prev->second;
    prev->second = r.osPath;
    bool used = false;
    for (const auto& [n, p] : ts.pathOfName) used = used || p == old;
    auto oldConn = ts.byPath.find(old);
    if (!used && oldConn != ts.byPath.end()) ts.Remove({oldConn->second});
  }
  ts.pathOfName[key] = r.osPath;

  CNkThreadDBDataSource* conn = nullptr;
  if (auto it = ts.byPath.find(r.osPath); it != ts.byPath.end()) {
    conn = it->second;
  } else {
    OpenError e;
    CNkDBDataSource* ds = OpenDataSource(r, snap, e);
    if (ds == nullptr) {
      Fail(error, e.code, e.text);
      return nullptr;
    }
    auto* st = new ThreadConnState;
    st->ds = ds;
    st->conn = Access::Conn(ds);
    st->name = name16;  // as first asked
    st->path = r.osPath;
    st->threadId = nkos::CurrentThreadId();
    if (st->conn->kind == SourceKind::Model) st->warm = DatasetOf(*st->conn);
    conn = Access::New<CNkThreadDBDataSource>(st);  // the thread's slot reference
    conn->AddRef();                                 // the pool list's reference
    {
      PoolList& l = List();
      std::lock_guard<std::recursive_mutex> g(l.mutex);
      l.items.push_back(conn);
    }
    ts.byPath.emplace(r.osPath, conn);
  }
  ts.byName[key] = conn;
  return Use(ts, snap, conn);
}

int CConnectionPool::Count() {
  PoolList& l = List();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  return static_cast<int>(l.items.size());
}

void CConnectionPool::Lock() {
  List().mutex.lock();
}
void CConnectionPool::Unlock() {
  List().mutex.unlock();
}

CNkThreadDBDataSource* CConnectionPool::Item(int index, bool addRef) {
  PoolList& l = List();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  if (index < 0 || index >= static_cast<int>(l.items.size())) return nullptr;
  CNkThreadDBDataSource* c = l.items[static_cast<size_t>(index)];
  if (addRef) c->AddRef();
  return c;
}

int CConnectionPool::CloseIdle(uint32_t idleMs) {
  return t_slots.CloseIdle(nkos::GetTickCount(), idleMs, nullptr);
}
