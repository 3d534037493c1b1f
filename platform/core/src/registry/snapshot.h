// One parsed state of the registry file. A snapshot never changes after it is published and is
// never freed, so texts answered from it stay valid for the life of the process.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nkcore {

enum class Level : uint8_t { None = 0, Read = 1, Write = 2 };

struct AccessRule {
  Level anonymous = Level::None;
  Level authenticated = Level::Read;
  std::vector<std::pair<std::u16string, Level>> users;  // ASCII-folded user name
};

struct DepotEntry {
  std::u16string name, key;  // as registered; NameKey(name)
  std::u16string path;       // absolute, '/'-ended
  std::u16string def;        // the entry as written, "path" normalised, compact JSON
  AccessRule access;         // "dataSourceAccess"
};

enum class SourceKind : int8_t { Detect = -1, Model = 0, TileStore = 1, Package = 2 };

struct SourceEntry {
  std::u16string name, key;
  std::u16string path;  // absolute, no trailing '/'
  AccessRule access;
  SourceKind kind = SourceKind::Detect;
};

struct TokenRecord {
  std::u16string user, userKey;  // as stored; ASCII-folded
  bool admin = false;
  uint32_t expiry = 0xFFFFFFFF;
  int iterations = 0;
  std::vector<uint8_t> salt, key;
  uint8_t hint = 0;
};

struct Snapshot {
  uint64_t generation = 0;
  std::u16string cachePath;  // '/'-ended; empty = no cache
  bool securityEnabled = true;
  std::string jwtKey;
  int tokenIterations = 20000;
  int64_t jwtMaxAgeSeconds = 12 * 3600;  // 0 = no limit
  std::vector<uint8_t> hintSalt;
  std::string debugLog = "file";
  bool trace = false;
  uint32_t busyTimeoutMs = 5000, queryTimeMs = 10000, idleCloseSeconds = 600;
  // Longest text or blob a connection makes or reads ("database"."maxValueBytes"): a where
  // text could otherwise build values of hundreds of MB per row.
  uint32_t maxValueBytes = 64u << 20;
  std::vector<DepotEntry> depots;
  std::vector<SourceEntry> sources;
  std::vector<TokenRecord> tokens;

  const DepotEntry* FindDepot(std::u16string_view name) const;  // comparison rule of names
  const SourceEntry* FindSource(std::u16string_view name) const;
  const TokenRecord* FindUser(std::u16string_view user) const;  // ASCII case ignored
};

// Parses the registry tree into out (defaults for what is missing; invalid entries are skipped
// with a debug line). installDir is '/'-ended and anchors relative paths.
void ParseRegistry(const nlohmann::ordered_json& tree, const std::u16string& installDir,
                   Snapshot& out);
// The file's text as a tree: false when it is not a JSON object (reason in err).
bool ReadRegistryText(std::string_view text, nlohmann::ordered_json& tree, std::string& err);
// A user name the store accepts: 1..64 characters without '"', '\', control characters, and
// (in the GBK code page) only characters GBK can hold.
bool ValidUserName(std::u16string_view user);
// Level of a caller: nullptr = anonymous.
Level LevelOf(const AccessRule& rule, const TokenRecord* record, bool expired);
// "pbkdf2-sha256$<iterations>$<salt>$<key>" into the record's fields.
bool ParseHash(std::string_view text, TokenRecord& r);
std::string FormatHash(const TokenRecord& r);

}  // namespace nkcore
