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
  sqlite3_stmt* Take(std::string_view key);
  // Keeps a freshly prepared statement under key, in use; false when it is not kept (the
  // caller finalizes it on Give).
  bool Put(std::string_view key, sqlite3_stmt* stmt);
  // Hands a statement back: reset and unbound; finalized when it is not kept.
  void Give(sqlite3_stmt* stmt);
  void Clear();

 private:
  struct Entry {
    sqlite3_stmt* stmt;
    bool inUse;
    std::list<std::string>::iterator lru;
  };
  // Looked up by views: a lookup copies no SQL text.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> m_entries;
  std::unordered_map<sqlite3_stmt*, Entry*> m_entryOf;  // entries' nodes never move
  std::list<std::string> m_lru;                         // most recent first
};

}  // namespace nkcore
