// RegistryBuilder: the registry file as the core reads it, with tokens stored as PBKDF2 hashes.
#include "nkcore/testkit/RegistryBuilder.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "nkcore/datasources.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkJson.h"

namespace nktest {
namespace {

using Json = nlohmann::ordered_json;

// Builds the registry JSON from values gathered by chained setters and installs it for the running
// core. The setters only store; Text turns the stored values into a tree, hashes the tokens and
// parses the raw JSON pieces, so bad JSON shows up there and not in the setter. Apply writes that
// text into the test install, swaps it in by rename and asks the core to reload. Salts, and a key
// that was not given, are drawn afresh in each Text call, so two calls give different texts.
std::vector<uint8_t> Random(size_t n) {
  std::vector<uint8_t> b(n);
  if (RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes");
  return b;
}

std::string Base64(const std::vector<uint8_t>& b) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a closing
  // NUL that needs the extra byte: 16 bytes need 24 + 1. The returned length leaves the NUL out,
  // so the resize drops it.
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(),
                          static_cast<int>(b.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Json Parse(const std::string& text) {
  Json j;
  std::string err;
  if (!NkParseJson(text, j, err))
    throw std::runtime_error("bad JSON in a registry fixture: " + err);
  return j;
}

}  // namespace

std::string HashToken(const std::string& token, int iterations) {
  // The fresh salt makes the same token hash differently on each call, so tests cannot compare two
  // hash strings directly.
  std::vector<uint8_t> salt = Random(16), key(32);
  PKCS5_PBKDF2_HMAC(token.data(), static_cast<int>(token.size()), salt.data(), 16, iterations,
                    EVP_sha256(), 32, key.data());
  // Four fields joined by "$": scheme, iteration count, salt and key. The count and the salt must
  // travel with the key, since the hash cannot be recomputed without them. The salt takes 24
  // Base64 characters and the 32-byte key 44.
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + Base64(salt) + "$" + Base64(key);
}

// Takes the first byte of SHA-256 over salt followed by token, as two lowercase hex digits. With
// only 256 values, different tokens can share a hint, so it can narrow a search but not identify a
// token.
std::string HintOf(const std::string& token, const std::vector<uint8_t>& hintSalt) {
  std::string data(hintSalt.begin(), hintSalt.end());
  data += token;
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", d[0]);
  return hex;
}

RegistryBuilder& RegistryBuilder::Depot(std::string name, std::filesystem::path folder,
                                        std::string accessJson) {
  m_depots.push_back({std::move(name), folder.string(), std::move(accessJson)});
  return *this;
}

RegistryBuilder& RegistryBuilder::DataSource(std::string name, std::filesystem::path file,
                                             std::string accessJson) {
  m_sources.push_back({std::move(name), file.string(), std::move(accessJson)});
  return *this;
}

RegistryBuilder& RegistryBuilder::Cache(std::filesystem::path folder) {
  m_cache = folder.string();
  return *this;
}

RegistryBuilder& RegistryBuilder::Security(bool enabled, std::optional<std::string> jwtKey) {
  m_security = enabled;
  m_jwtKey = std::move(jwtKey);
  return *this;
}

RegistryBuilder& RegistryBuilder::Token(std::string token, std::string user, bool admin,
                                        std::optional<uint32_t> expiryUtc) {
  m_tokens.push_back({std::move(token), std::move(user), admin, expiryUtc});
  return *this;
}

// Text reads the count when it hashes, so it applies to tokens added before this call as well as
// after it.
RegistryBuilder& RegistryBuilder::Iterations(int n) {
  m_iterations = n;
  return *this;
}

RegistryBuilder& RegistryBuilder::Database(uint32_t busyTimeoutMs, uint32_t queryTimeMs,
                                           uint32_t idleCloseSeconds) {
  m_busy = busyTimeoutMs;
  m_query = queryTimeMs;
  m_idle = idleCloseSeconds;
  return *this;
}

RegistryBuilder& RegistryBuilder::MaxValueBytes(uint32_t bytes) {
  m_maxValueBytes = bytes;
  return *this;
}

RegistryBuilder& RegistryBuilder::Diagnostics(std::string debugLog, bool trace) {
  m_debugLog = std::move(debugLog);
  m_trace = trace;
  return *this;
}

RegistryBuilder& RegistryBuilder::JwtMaxAge(int64_t seconds) {
  m_jwtMaxAge = seconds;
  return *this;
}

RegistryBuilder& RegistryBuilder::Extra(std::string memberJson) {
  m_extra.push_back(std::move(memberJson));
  return *this;
}

std::string RegistryBuilder::Text() const {
  static const std::string kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string key = m_jwtKey.value_or("");
  // Only an absent key is replaced by 24 random letters and digits; a key given as an empty string
  // stays empty.
  if (!m_jwtKey)
    for (uint8_t b : Random(24)) key.push_back(kLetters[b % kLetters.size()]);
  // One hint salt serves all tokens of this text and is stored under "security", because the hints
  // cannot be recomputed without it.
  const std::vector<uint8_t> hintSalt = Random(16);
  Json tree{{"format", "NorkaCore-registry"}, {"version", 1}};
  if (m_cache) tree["cachePath"] = *m_cache;
  tree["security"] = {{"enabled", m_security},
                      {"jwtKey", key},
                      {"tokenIterations", m_iterations},
                      {"hintSalt", Base64(hintSalt)}};
  if (m_jwtMaxAge) tree["security"]["jwtMaxAgeSeconds"] = *m_jwtMaxAge;
  tree["diagnostics"] = {{"debugLog", m_debugLog}, {"trace", m_trace}};
  tree["database"] = {
      {"busyTimeoutMs", m_busy}, {"queryTimeMs", m_query}, {"idleCloseSeconds", m_idle}};
  if (m_maxValueBytes) tree["database"]["maxValueBytes"] = *m_maxValueBytes;
  Json depots = Json::array(), sources = Json::array(), tokens = Json::array();
  for (const auto& d : m_depots) {
    Json e{{"name", d.name}, {"path", d.path}};
    // An empty access string leaves the member out altogether, which differs from writing an empty
    // object.
    if (!d.access.empty()) e["dataSourceAccess"] = Parse(d.access);
    depots.push_back(std::move(e));
  }
  for (const auto& s : m_sources) {
    Json e{{"name", s.name}, {"path", s.path}};
    if (!s.access.empty()) e["access"] = Parse(s.access);
    sources.push_back(std::move(e));
  }
  for (const auto& t : m_tokens) {
    Json e{{"user", t.user}, {"admin", t.admin}};
    if (t.expiry)
      e["expiry"] = *t.expiry;
    else
      e["expiry"] = nullptr;
    e["hash"] = HashToken(t.token, m_iterations);
    e["hint"] = HintOf(t.token, hintSalt);
    tokens.push_back(std::move(e));
  }
  tree["depots"] = std::move(depots);
  tree["dataSources"] = std::move(sources);
  tree["accessTokens"] = std::move(tokens);
  // Extras go in last and replace a whole top-level member of the same name. An extra "security"
  // object drops the one built above instead of merging with it.
  for (const auto& x : m_extra) {
    const Json members = Parse("{" + x + "}");
    for (auto it = members.begin(); it != members.end(); ++it) tree[it.key()] = it.value();
  }
  std::string text;
  NkWriteJson(tree, text);
  return text;
}

void RegistryBuilder::Apply() {
  // Init comes first because it creates the folder and sets NORKA_HOME before the core's instance
  // is asked for below.
  const std::filesystem::path file = TestInstall::Init().Root() / "NorkaCore.json";
  const std::filesystem::path temp = file.string() + ".new";
  {
    // The inner scope closes the stream, and so flushes it, before the rename puts the file in
    // place.
    std::ofstream out(temp, std::ios::binary);
    out << Text();
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, file);  // a new inode: the reload sees a change
  if (!CNkDataSources::GetInstance()->Reload())
    throw std::runtime_error("the registry did not reload");
}

}  // namespace nktest
