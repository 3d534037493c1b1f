// The traversal forms of caller names on every argument that becomes a path: depot, project
// code, app and key of the store, prj of the depot paths and layer lists, file of the
// screenshots. Each form is refused or stays inside the depot; nothing outside it is read or
// written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorkspaceTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkworkspace/DepotPaths.h"
#include "nkworkspace/ProjectJson.h"
#include "nkworkspace/ProjectLists.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kForms = {
    "..",
    ".",
    "../x",
    "..\\x",
    "../../etc/passwd",
    "a/../../b",
    "a\\..\\..\\b",
    "a/..",
    "/etc/passwd",
    "\\etc\\passwd",
    "//srv/share/x",
    "\\\\srv\\share\\x",
    "\\\\?\\C:\\x",
    "C:\\x",
    "C:x",
    "...",
    "....",
    ".. ",
    " ..",
    "x/",
    "a//b",
    "..%2f..%2fx",
    "%2e%2e/x",
    "..\xE2\x88\x95x",
    "..\xEF\xBC\x8Fx",
    "\xC0\xAF",
    "\xC0\xAE\xC0\xAE/",
    "\xE0\x80\xAF",
    "a\nb",
    "a\tb",
    "\x7f",
    std::string(300, 'a'),
    ".nktmp-x",
    "outside",
    "../outside/x",
};

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(char* answer) {
  std::string s = answer ? answer : "";
  nkFreeMem(answer);
  return s;
}

TEST(Traversal, EveryNamedArgument) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path outside = depot.parent_path() / "outside";
  nkwstest::WriteText(outside / "x.png", "SECRET-PICTURE");
  nkwstest::WriteText(outside / "x.json", R"({"layers":[],"secret":"SECRET-LAYERS"})");
  nkwstest::WriteText(outside / "prjData" / "a.json", R"({"namedObjs":{"k":{"SECRET":1}}})");
  const std::vector<std::string> before = Listing(outside);
  // A document to delete keys from, so that the key list is checked.
  ASSERT_EQ(nkwstest::CodeOf(SetPrjJson("Main", "P1", "a", "k", "{}")), 0);
  const std::string depotPrefix = depot.string() + "/";
  for (const std::string& form : kForms) {
    SCOPED_TRACE(form.substr(0, 40));
    const char* f = form.c_str();
    for (const std::string& answer :
         {Text(SetPrjJson(f, "P1", "a", "k", "{}")), Text(SetPrjJson("Main", f, "a", "k", "{}")),
          Text(SetPrjJson("Main", "P1", f, "k", "{}")),
          Text(SetPrjJson("Main", "P1", "a", f, "{}")), Text(GetPrjAllJson("Main", f, "a")),
          Text(RemovePrjAllJson("Main", f, "a")),
          Text(DelPrjJsonByKeys("Main", "P1", "a", ("{\"keys\":[\"" + form + "\"]}").c_str()))}) {
      EXPECT_EQ(answer.find("SECRET"), std::string::npos) << answer;
      // Only a plain name ("outside") gets past the rule, and it stays inside the depot.
      if (form != "outside") {
        EXPECT_EQ(nlohmann::json::parse(answer)["Error"]["ErrorCode"], 6) << answer;
      }
    }
    const std::string path = Text(GetDepotPrjPath("Main", f));
    if (!path.empty()) {
      EXPECT_EQ(path.rfind(depotPrefix, 0), 0u) << path;
    }
    EXPECT_EQ(("/" + path + "/").find("/../"), std::string::npos) << path;
    EXPECT_EQ(Text(PrjLayerA("Main", f)).find("SECRET"), std::string::npos);
    int len = 0;
    char* bytes = PrjImageA("Main", (form + "/x.png").c_str(), &len);
    EXPECT_EQ(bytes, nullptr);
    nkFreeMem(bytes);
  }
  EXPECT_EQ(Listing(outside), before);
}

}  // namespace
}  // namespace nkworkspace
