// Writes a registry file ("NorkaCore.json" of the test install) with plain file writes, tokens
// hashed as the core stores them, then makes the core reload it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nktest {

class RegistryBuilder {
 public:
  RegistryBuilder& Depot(std::string name, std::filesystem::path folder,
                         std::string accessJson = "");
  RegistryBuilder& DataSource(std::string name, std::filesystem::path file,
                              std::string accessJson = "");
  RegistryBuilder& Cache(std::filesystem::path folder);
  RegistryBuilder& Security(bool enabled,
                            std::optional<std::string> jwtKey = {});  // random when not given
  RegistryBuilder& Token(std::string token, std::string user, bool admin,
                         std::optional<uint32_t> expiryUtc = std::nullopt);
  RegistryBuilder& JwtMaxAge(int64_t seconds);  // "security"."jwtMaxAgeSeconds"; unset: left out
  RegistryBuilder& Iterations(int n);           // small numbers keep tests fast (default 1000)
  RegistryBuilder& Database(uint32_t busyTimeoutMs, uint32_t queryTimeMs,
                            uint32_t idleCloseSeconds);
  RegistryBuilder& MaxValueBytes(uint32_t bytes);  // "database"."maxValueBytes"; unset: left out
  RegistryBuilder& Diagnostics(std::string debugLog, bool trace);
  // Raw member text merged at the top level ("\"x\":1"), for fault fixtures.
  RegistryBuilder& Extra(std::string memberJson);
  // The file's text.
  std::string Text() const;
  void Apply();  // writes the file (a new inode) and calls CNkDataSources::Reload()

 private:
  struct Entry {
    std::string name, path, access;
  };
  struct TokenEntry {
    std::string token, user;
    bool admin;
    std::optional<uint32_t> expiry;
  };
  std::vector<Entry> m_depots, m_sources;
  std::vector<TokenEntry> m_tokens;
  std::optional<std::string> m_cache;
  bool m_security = true;
  std::optional<std::string> m_jwtKey;
  std::optional<int64_t> m_jwtMaxAge;
  int m_iterations = 1000;
  uint32_t m_busy = 5000, m_query = 10000, m_idle = 600;
  std::optional<uint32_t> m_maxValueBytes;
  std::string m_debugLog = "off";
  bool m_trace = false;
  std::vector<std::string> m_extra;
};

// PBKDF2 hash and hint of a token as the registry stores them ("pbkdf2-sha256$n$salt$key", "a7").
std::string HashToken(const std::string& token, int iterations);
std::string HintOf(const std::string& token, const std::vector<uint8_t>& hintSalt);

}  // namespace nktest
