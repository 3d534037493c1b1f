// The per-connection statement cache (see statement_cache.h).
#include "db/statement_cache.h"

namespace nkcore {

// A busy entry gives NULL just like a missing one, so the caller prepares a second statement,
// which Put then declines because the key is taken.
sqlite3_stmt* StatementCache::Take(std::string_view key) {
  auto it = m_entries.find(key);
  if (it == m_entries.end() || it->second.inUse) return nullptr;
  it->second.inUse = true;
  m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
  return it->second.stmt;
}

bool StatementCache::Put(std::string_view key, sqlite3_stmt* stmt) {
  if (m_entries.find(key) != m_entries.end())
    return false;  // the cached one is busy: this one is private
  // The scan runs from the back of m_lru, the oldest end, and passes over busy entries. With all
  // 64 in use nothing can go, and the new statement stays private.
  while (m_entries.size() >= kCapacity) {
    // Evict the least recently used statement that nobody holds.
    auto victim = m_lru.end();
    for (auto it = m_lru.rbegin(); it != m_lru.rend(); ++it) {
      if (!m_entries.at(*it).inUse) {
        // A reverse iterator's base() lies one element further on, hence the step with next first.
        victim = std::next(it).base();
        break;
      }
    }
    if (victim == m_lru.end()) return false;
    Entry& e = m_entries.at(*victim);
    m_entryOf.erase(e.stmt);
    sqlite3_finalize(e.stmt);
    // The key is read from the list node, so that node goes last.
    m_entries.erase(*victim);
    m_lru.erase(victim);
  }
  m_lru.emplace_front(key);
  Entry& entry =
      m_entries.emplace(std::string(key), Entry{stmt, true, m_lru.begin()}).first->second;
  m_entryOf.emplace(stmt, &entry);
  return true;
}

void StatementCache::Give(sqlite3_stmt* stmt) {
  if (stmt == nullptr) return;
  auto it = m_entryOf.find(stmt);
  if (it == m_entryOf.end()) {
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  it->second->inUse = false;
}

void StatementCache::Clear() {
  for (auto& [key, e] : m_entries) sqlite3_finalize(e.stmt);
  m_entries.clear();
  m_entryOf.clear();
  m_lru.clear();
}

}  // namespace nkcore
