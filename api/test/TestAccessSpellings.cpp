// A data source without anonymous access whose file lies in a depot that lets anyone read: under
// every spelling that reaches its file, the permission exports (token and JWT forms) grant an
// anonymous caller nothing, and they grant a logged-in user exactly where the tile exports open
// the file. A file of the depot that nobody registered stays readable by anyone.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/testkit/Handles.h"
#include "norka/NorkaTileset.h"

namespace {
namespace fs = std::filesystem;

struct Fixture {
  fs::path depot;
  std::string jwt;  // of a user without rights of their own
};

const Fixture& TheFixture() {
  static const Fixture f = [] {
    Fixture out;
    const fs::path root = nktest::TestInstall::Init().Root();
    out.depot = root / "depot";
    fs::create_directories(out.depot / "sub");
    nktest::SmallTileset(out.depot / "secret2.nkd");
    nktest::SmallTileset(out.depot / "public.nkd");
    nktest::RegistryBuilder()
        .Depot("demo", out.depot, R"({"anonymous":"read"})")
        .DataSource("secret2", out.depot / "secret2.nkd", R"({"anonymous":"none"})")
        .Token("viewer-token-1", "viewer", false)
        .Apply();
    char* login = nkLoginA("viewer-token-1", nullptr, nullptr, nullptr, nullptr);
    if (login != nullptr) {
      out.jwt = nlohmann::json::parse(login).value("access_token", "");
      nkFreeMem(login);
    }
    return out;
  }();
  return f;
}

struct Rights {
  bool read = true, write = true;
};
Rights Permission(const char* jwt, const std::string& source) {
  Rights r;
  nkDSAccessPermissionByJWTTokenA(jwt, source.c_str(), &r.read, &r.write);
  return r;
}

// "read" of the token form for a caller without a token; false when the source is not found.
bool TokenFormReads(const std::string& source) {
  char* answer = nkDSAccessPermissionA(nullptr, source.c_str(), nullptr, nullptr);
  const nlohmann::json json = nlohmann::json::parse(answer != nullptr ? answer : "{}");
  nkFreeMem(answer);
  return json.value("read", false);
}

// Whether the tile exports open the source: its root document and one tile body.
bool TileExportsOpen(const std::string& source) {
  uint32_t length = 0;
  int type = -1;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  char* document = nkGetDataByURLExA(source.c_str(), "/7_0_0.json", &length, &type, &mime, &error);
  const bool opened = document != nullptr && error == 0;
  nkFreeMem(document);
  nkCloseHandle(reinterpret_cast<uint64_t>(mime));
  nkCloseHandle(error);
  uint32_t bodyLength = 0;
  uint64_t bodyError = 0;
  char* body = nkGetTileDataA(source.c_str(), 7, 5, 2, 3, 256, false, false, nullptr, &bodyLength,
                              nullptr, &bodyError);
  EXPECT_EQ(body != nullptr, opened) << "the document and the body disagree";
  nkFreeMem(body);
  nkCloseHandle(bodyError);
  return opened;
}

TEST(AccessSpellings, NoSpellingOfAClosedSourceReadsAnonymously) {
  const Fixture& f = TheFixture();
  ASSERT_FALSE(f.jwt.empty());
  const std::string depot = f.depot.string();
  const struct {
    std::string name;
    bool opens;      // the tile exports reach the file
    bool anonymous;  // and anyone may read it
  } cases[] = {
      {"secret2", true, false},  // its registered name
      {"SECRET2", true, false},
      {"demo/secret2.nkd", true, false},  // through the depot
      {"DEMO/secret2.nkd", true, false},
      {"demo\\secret2.nkd", true, false},
      {"demo//secret2.nkd", true, false},
      {"demo/secret2.nkd/", true, false},
      {"demo\\\\secret2.nkd\\", true, false},
      {depot + "/secret2.nkd", true, false},
      {depot + "//secret2.nkd/", true, false},
      {depot + "/./secret2.nkd", true, false},
      {depot + "/sub/../secret2.nkd", true, false},
      {"demo/./secret2.nkd", false, false},  // refused forms reach nothing
      {"demo/sub/../secret2.nkd", false, false},
      {"./demo/secret2.nkd", false, false},
      {"demo/SECRET2.NKD", false, false},
      {"demo/public.nkd", true, true},  // nobody registered it: the depot's rule
      {"DEMO\\public.nkd/", true, true},
      {depot + "/sub/../public.nkd", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TileExportsOpen(c.name), c.opens);
    const Rights anonymous = Permission(nullptr, c.name);
    EXPECT_EQ(anonymous.read, c.anonymous);
    EXPECT_FALSE(anonymous.write);
    EXPECT_EQ(TokenFormReads(c.name), c.anonymous);
    // A logged-in user reads wherever the file is reached, so the check is about the file and
    // not about the spelling.
    EXPECT_EQ(Permission(f.jwt.c_str(), c.name).read, c.opens);
    EXPECT_FALSE(Permission("forged.jwt.text", c.name).read);
  }
}
}  // namespace
