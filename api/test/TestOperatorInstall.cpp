// A fresh install made only with nkmodeldb: a city, its data source with anonymous access off,
// an administrator token the tool makes and prints once and a reader token read from standard
// input. Through the C exports, as the host uses them: the anonymous caller may not read, each
// printed or given token logs in, and its JWT reads the root document and a tile body.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "norka/NorkaTileset.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line; answers its standard output, the exit status in *status.
std::string Shell(const std::string& line, int* status) {
  std::string out;
  FILE* p = ::popen(line.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

std::string Tool() {
  const char* t = std::getenv("NKMODELDB");
  return t ? Quote(t) : "nkmodeldb";
}

std::string LoginJwt(const std::string& token) {
  uint32_t length = 0;
  bool found = false;
  int cookieSize = 0;
  char* answer = nkLoginA(token.c_str(), &length, &found, nullptr, &cookieSize);
  if (answer == nullptr) return {};
  const auto j = nlohmann::json::parse(answer, nullptr, false);
  nkFreeMem(answer);
  if (!found || !j.is_object() || !j.contains("access_token")) return {};
  return j["access_token"].get<std::string>();
}

struct Read {
  std::string bytes;
  int type = -1;
  int code = 0;
};

// What the host does for a request: the JWT's right first, then the URL export.
Read ReadAs(const char* jwt, const std::string& url) {
  Read r;
  bool canRead = true, canWrite = true;
  nkDSAccessPermissionByJWTTokenA(jwt, "city", &canRead, &canWrite);
  if (!canRead) {
    r.code = 403;
    return r;
  }
  uint32_t length = 0;
  CNkObject* mime = nullptr;
  NkErrorHandle error = 0;
  char* bytes = nkGetDataByURLExA("city", url.c_str(), &length, &r.type, &mime, &error);
  if (bytes != nullptr) r.bytes.assign(bytes, length);
  if (error != 0) r.code = -1;
  nkFreeMem(bytes);
  nkCloseHandle(error);
  nkCloseHandle(reinterpret_cast<NkErrorHandle>(mime));
  return r;
}

// Content URIs of a tileset document, resolved against the document's URL.
void Contents(const nlohmann::json& tile, const std::string& base, std::vector<std::string>& out) {
  if (tile.contains("content") && tile["content"].contains("uri")) {
    const std::string uri = tile["content"]["uri"].get<std::string>();
    out.push_back(uri[0] == '/' ? uri : base.substr(0, base.rfind('/') + 1) + uri);
  }
  if (tile.contains("children"))
    for (const auto& c : tile["children"]) Contents(c, base, out);
}

// The first b3dm body below a tileset document, followed through sub-tilesets.
std::string FirstBody(const char* jwt, const std::string& url, int depth) {
  const Read doc = ReadAs(jwt, url);
  const auto j = nlohmann::json::parse(doc.bytes, nullptr, false);
  if (doc.code != 0 || !j.is_object() || !j.contains("root")) return {};
  std::vector<std::string> uris;
  Contents(j["root"], url, uris);
  for (const auto& u : uris)
    if (u.ends_with(".b3dm")) return u;
  for (const auto& u : uris)
    if (depth > 0 && u.ends_with(".json"))
      if (std::string b = FirstBody(jwt, u, depth - 1); !b.empty()) return b;
  return {};
}

TEST(OperatorInstall, FirstTokenReadsAClosedSource) {
  const fs::path home = fs::temp_directory_path() / "fresh-install";
  fs::remove_all(home);
  fs::create_directories(home / "data");
  // The library reads its install folder once, at its first call, which comes after the tool.
  ::setenv("NORKA_HOME", home.c_str(), 1);
  const std::string h = " --home " + Quote(home.string());
  int status = 0;
  Shell(Tool() + " city " + Quote((home / "data/city.nkd").string()) + " --buildings 16", &status);
  ASSERT_EQ(status, 0);
  Shell(Tool() + " registry add-source city data/city.nkd --access " +
            Quote(R"({"anonymous":"none","authenticated":"read"})") + h,
        &status);
  ASSERT_EQ(status, 0);
  const std::string printed =
      Shell(Tool() + " registry add-token --user admin --admin" + h, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(printed.size(), 44u) << printed;  // 43 characters and the line end, printed once
  const std::string admin = printed.substr(0, 43);
  Shell(
      "printf 'reader-token-0001\\n' | " + Tool() + " registry add-token --user reader --stdin" + h,
      &status);
  ASSERT_EQ(status, 0);
  // The same user twice is refused and changes nothing.
  Shell(Tool() + " registry add-token --user ADMIN" + h + " 2>/dev/null", &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(fs::status(home / "NorkaCore.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_TRUE(nkUsingSecurityCheck());
  EXPECT_EQ(ReadAs(nullptr, "/1_0_0.json").code, 403) << "anonymous access is off";
  EXPECT_EQ(LoginJwt("not-a-token"), "");
  for (const std::string& token : {admin, std::string("reader-token-0001")}) {
    SCOPED_TRACE(token);
    const std::string jwt = LoginJwt(token);
    ASSERT_FALSE(jwt.empty());
    char* payload = nkGetJWTAccessTokenPayload(jwt.c_str());
    ASSERT_NE(payload, nullptr);
    nkFreeMem(payload);
    const Read root = ReadAs(jwt.c_str(), "/1_0_0.json");
    ASSERT_EQ(root.code, 0);
    EXPECT_EQ(root.type, NK_URL_ROOT_TILESET);
    const std::string url = FirstBody(jwt.c_str(), "/1_0_0.json", 4);
    ASSERT_FALSE(url.empty()) << root.bytes.substr(0, 400);
    const Read body = ReadAs(jwt.c_str(), url);
    ASSERT_EQ(body.code, 0) << url;
    EXPECT_EQ(body.type, NK_URL_B3DM);
    EXPECT_EQ(body.bytes.substr(0, 4), "b3dm");
  }
}

}  // namespace
