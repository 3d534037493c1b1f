// The core registry of a test process, on the core's test kit: the test install folder and a
// registry written by its builder (tokens hashed as the store keeps them), with a signing key the
// tests know so they can make JWTs of their own. Data sources are empty files (model kind).
#pragma once
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"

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

class TestRegistry {
 public:
  // The install folder, made on first use; call before anything reaches the core.
  static TestRegistry& Get() {
    static TestRegistry* r = new TestRegistry;
    return *r;
  }
  std::filesystem::path Home() const { return nktest::TestInstall::Init().Root(); }
  const std::string& SigningKey() const { return m_key; }

  // Writes the registry and has the core read it again.
  void Write(const std::vector<TokenSpec>& tokens, const std::vector<SourceSpec>& sources,
             bool securityEnabled = true, std::optional<int64_t> jwtMaxAgeSeconds = {}) {
    nktest::RegistryBuilder b;
    b.Security(securityEnabled, m_key);
    if (jwtMaxAgeSeconds) b.JwtMaxAge(*jwtMaxAgeSeconds);
    for (const auto& s : sources) {
      const std::filesystem::path file =
          nktest::TestInstall::Init().MakeFolder("data") / (s.name + ".nkd");
      std::ofstream(file, std::ios::binary) << "";
      b.DataSource(s.name, file, s.access.is_null() ? "" : s.access.dump());
    }
    for (const auto& t : tokens) b.Token(t.token, t.user, t.admin, t.expiryUtc);
    b.Apply();
  }

 private:
  TestRegistry() { nktest::TestInstall::Init(); }
  std::string m_key = "RegistryKeyOf24Character";
};
}  // namespace fixture
