// The core registry of a test process: an install folder of its own (NORKA_HOME, set before the
// core first reads it) and a "NorkaCore.json" written here, with tokens hashed on OpenSSL as the
// registry stores them (PBKDF2-HMAC-SHA256, salted, with a hint byte), so the tests never put a
// clear token into the file and never depend on the store's own writer.
#pragma once
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "nkcore/datasources.h"
#include "nktest/TempFolder.h"

namespace fixture {
struct TokenSpec {
  std::string token;
  std::string user;
  bool admin = false;
  std::optional<uint32_t> expiryUtc;  // none: never expires
};
struct SourceSpec {
  std::string name;
  nlohmann::json access;  // the entry's "access" rules; null: the defaults
};

inline std::string B64(const unsigned char* data, size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  out.resize(static_cast<size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n))));
  return out;
}

class TestRegistry {
 public:
  // The install folder, made on first use; call before anything reaches the core.
  static TestRegistry& Get() {
    static TestRegistry* r = new TestRegistry;
    return *r;
  }
  const std::filesystem::path& Home() const { return m_home.Path(); }
  const std::string& SigningKey() const { return m_key; }

  // Writes the registry and has the core read it again.
  void Write(const std::vector<TokenSpec>& tokens, const std::vector<SourceSpec>& sources,
             bool securityEnabled = true) {
    nlohmann::json doc = {{"format", "NorkaCore-registry"}, {"version", 1}};
    doc["security"] = {{"enabled", securityEnabled},
                       {"jwtKey", m_key},
                       {"tokenIterations", kIterations},
                       {"hintSalt", B64(m_hintSalt, sizeof m_hintSalt)}};
    doc["diagnostics"] = {{"debugLog", "off"}};
    doc["depots"] = nlohmann::json::array();
    doc["dataSources"] = nlohmann::json::array();
    for (const auto& s : sources) {
      const std::filesystem::path file = Home() / "data" / (s.name + ".nkd");
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << "";
      nlohmann::json entry = {
          {"name", s.name}, {"path", "data/" + s.name + ".nkd"}, {"kind", "model"}};
      if (!s.access.is_null()) entry["access"] = s.access;
      doc["dataSources"].push_back(entry);
    }
    doc["accessTokens"] = nlohmann::json::array();
    for (const auto& t : tokens) {
      nlohmann::json entry = {
          {"user", t.user}, {"admin", t.admin}, {"hash", Hash(t.token)}, {"hint", Hint(t.token)}};
      entry["expiry"] = t.expiryUtc ? nlohmann::json(*t.expiryUtc) : nlohmann::json(nullptr);
      doc["accessTokens"].push_back(entry);
    }
    // A new file under a new inode: the core's reload sees the change whatever the clock says.
    const std::filesystem::path target = Home() / "NorkaCore.json";
    const std::filesystem::path temp = Home() / "NorkaCore.json.new";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << doc.dump(2);
    std::filesystem::rename(temp, target);
    CNkDataSources::GetInstance()->Reload();
  }

 private:
  static constexpr int kIterations = 1000;  // few rounds keep the tests fast

  TestRegistry() {
    ::setenv("NORKA_HOME", m_home.Path().c_str(), 1);
    RAND_bytes(m_hintSalt, sizeof m_hintSalt);
  }

  std::string Hash(const std::string& token) const {
    unsigned char salt[16];
    unsigned char key[32];
    RAND_bytes(salt, sizeof salt);
    PKCS5_PBKDF2_HMAC(token.data(), static_cast<int>(token.size()), salt, sizeof salt, kIterations,
                      EVP_sha256(), sizeof key, key);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + B64(salt, sizeof salt) + "$" +
           B64(key, sizeof key);
  }
  std::string Hint(const std::string& token) const {
    std::string input(reinterpret_cast<const char*>(m_hintSalt), sizeof m_hintSalt);
    input += token;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[0]);
    return hex;
  }

  nktest::TempFolder m_home;
  std::string m_key = "RegistryKeyOf24Character";
  unsigned char m_hintSalt[16] = {};
};
}  // namespace fixture
