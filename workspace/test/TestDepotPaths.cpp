// Depot folders, definitions and the cache folder as the host gets them.
#include <gtest/gtest.h>

#include <string>

#include "WorkspaceTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkworkspace/DepotPaths.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

// The text (freed), or "NULL".
std::string Take(char* text) {
  if (text == nullptr) return "NULL";
  std::string s(text);
  nkFreeMem(text);
  return s;
}

TEST(DepotPaths, ProjectFolder) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const std::string d = depot.string() + "/";
  struct Case {
    const char *depot, *prj;
    std::string expect;
  };
  const Case kCases[] = {
      {"Main", "p", d + "p/"},      {"mAIN", "p", d + "p/"},  // depot names ignore case
      {"Main", "a\\b", d + "a/b/"},  // folders of a project code, with this system's separator
      {"Main", "a/b", d + "a/b/"},  {"Main", "", "NULL"},       {"", "p", "NULL"},
      {nullptr, "p", "NULL"},       {"Main", nullptr, "NULL"},  {"Nope", "p", "NULL"},
      {"Main", "..", "NULL"},       {"Main", "..\\..", "NULL"}, {"Main", "a/../../b", "NULL"},
      {"Main", "/etc", "NULL"},     {"Main", "C:\\x", "NULL"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.depot ? c.depot : "(null)") + " " + (c.prj ? c.prj : "(null)"));
    EXPECT_EQ(Take(GetDepotPrjPath(c.depot, c.prj)), c.expect);
  }
}

TEST(DepotPaths, LookupsAndReload) {
  const fs::path main = nkwstest::MakeDepot("Main");
  EXPECT_EQ(Take(GetDepotPathA("main")), main.string() + "/");
  EXPECT_EQ(Take(GetDepotPathA(nullptr)), "NULL");
  EXPECT_EQ(Take(GetDepotDefA(nullptr)), "NULL");
  EXPECT_EQ(nkwstest::Jq("[.name,.path]", Take(GetDepotDefA("MAIN"))),
            "[\"Main\",\"" + main.string() + "/\"]");
  EXPECT_EQ(Take(GetCachePathA()), "NULL");

  // A depot written into the registry file behind the registry's back.
  const fs::path late = nktest::Folder("late");
  nktest::RegistryBuilder registry;
  registry.Depot("Main", main).Depot("Late", late).Cache(nktest::Folder("cache"));
  const fs::path file = nktest::TestInstall::Init().Root() / "NorkaCore.json";
  fs::remove(file);
  nkwstest::WriteText(file, registry.Text());
  EXPECT_EQ(Take(GetDepotPathA("Late")), "NULL");                        // no reload
  EXPECT_EQ(Take(GetDepotPrjPath("Late", "p")), late.string() + "/p/");  // the miss reloads
  EXPECT_EQ(Take(GetDepotPathA("Late")), late.string() + "/");
  EXPECT_EQ(Take(GetCachePathA()), nktest::Folder("cache").string() + "/");
}

}  // namespace
}  // namespace nkworkspace
