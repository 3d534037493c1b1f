// Prepared statements kept per connection and SQL text (least recently used of 64 are kept).
// A statement in use by one cursor is never handed to another: a second user gets its own.
#pragma once
#include <sqlite3.h>

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nkcore {

class StatementCache {
 public:
  static constexpr size_t kCapacity = 64;
  ~StatementCache() { Clear(); }
  // A free cached statement for key, or NULL (the caller prepares and offers it with Put).
  sqlite3_stmt* Take(const std::string& key);
  // Keeps a freshly prepared statement under key, in use; false when it is not kept (the
  // caller finalizes it on Give).
  bool Put(const std::string& key, sqlite3_stmt* stmt);
  // Hands a statement back: reset and unbound; finalized when it is not kept.
  void Give(sqlite3_stmt* stmt);
  void Clear();

 private:
  struct Entry {
    sqlite3_stmt* stmt;
    bool inUse;
    std::list<std::string>::iterator lru;
  };
  std::unordered_map<std::string, Entry> m_entries;
  std::unordered_map<sqlite3_stmt*, std::string> m_keyOf;
  std::list<std::string> m_lru;  // most recent first
};

}  // namespace nkcore
