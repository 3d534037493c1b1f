// The W forms of the workspace exports answer exactly what their A forms answer, for NULL,
// ASCII and CJK texts, in the code page the process runs with (UTF-8 or GBK).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "WideFormsKit.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "norka/NorkaTileset.h"

namespace {
namespace fs = std::filesystem;

using nkapitest::Take;
using nkapitest::Text;

// Has to return void because ASSERT_NE leaves the function with a plain return. A failed open
// therefore ends only this helper: the test is marked as failed, but SetUp goes on.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

class WorkspaceWideForms : public ::testing::Test {
 protected:
  // The files cover a project with a CJK name, an ASCII one and a picture, all directly in the
  // depot folder. The first project names the picture as its screenshot, which CjkTextsArrive
  // looks for in the list.
  void SetUp() override {
    m_depot = nktest::Folder("仓库");
    nktest::RegistryBuilder().Depot("仓库", m_depot).Depot("Main", m_depot).Apply();
    Write(
        m_depot / "项目.json",
        R"({"name":"中文项目","screenshot":"图.png","layers":[{"uri":"a.json","config":{"draco":true}}]})");
    Write(m_depot / "p.json", R"({"name":"P","uri":"u"})");
    Write(m_depot / "图.png", "PICTURE");
  }
  fs::path m_depot;
};

// Compares the forms with each other and not with fixed texts, so refused names count as much as
// valid ones. The depot is registered as "Main" but asked for as "main", so a name differing only
// in case is covered too.
TEST_F(WorkspaceWideForms, SameAnswers) {
  const std::vector<Text> depots = {Text(std::nullopt), {u"仓库"}, {u"main"}, {u"未知"}};
  const std::vector<Text> names = {Text(std::nullopt), {u"项目"}, {u"p"},
                                   {u"图.png"},        {u"../x"}, {u""}};
  for (const Text& d : depots) {
    for (const Text& n : names) {
      SCOPED_TRACE(NkStringUtils::ToUtf8(d.wide.value_or(u"(null)")) + " / " +
                   NkStringUtils::ToUtf8(n.wide.value_or(u"(null)")));
      EXPECT_EQ(Take(nkPrjListA(d.a(), n.a())), Take(nkPrjListW(d.w(), n.w())));
      EXPECT_EQ(Take(nkPrjLayerA(d.a(), n.a())), Take(nkPrjLayerW(d.w(), n.w())));
      int lenA = -7, lenW = -7;
      // Take gets the address of the length and not its value: the value could be read before the
      // export has written it, as the order of arguments is unspecified.
      const std::optional<std::string> a = Take(nkPrjImageA(d.a(), n.a(), &lenA), &lenA);
      const std::optional<std::string> w = Take(nkPrjImageW(d.w(), n.w(), &lenW), &lenW);
      EXPECT_EQ(a, w);
      EXPECT_EQ(lenA, lenW);
    }
  }
  // This export takes a folder path instead of a depot name, so the depot's real path is converted
  // from UTF-8 into both forms.
  const std::vector<Text> folders = {
      Text(std::nullopt), Text(NkStringUtils::FromUtf8(m_depot.string())), {u""}};
  for (const Text& f : folders) EXPECT_EQ(Take(nkGetPrjListA(f.a())), Take(nkGetPrjListW(f.w())));
}

// The CJK texts really went through: the W form finds the picture and the project.
TEST_F(WorkspaceWideForms, CjkTextsArrive) {
  int len = 0;
  EXPECT_EQ(Take(nkPrjImageW(u"仓库", u"图.png", &len), &len), "PICTURE");
  const std::optional<std::string> list = Take(nkPrjListW(u"仓库", u"/"));
  ASSERT_TRUE(list);
  // The file gives only the picture's name; the list must return it as a path with the depot name
  // in it. The project code is the file name without .json.
  EXPECT_NE(list->find(R"("screenshot":"/prj/image/仓库/图.png")"), std::string::npos) << *list;
  EXPECT_NE(list->find(R"("prjCode":"项目")"), std::string::npos) << *list;
  const std::optional<std::string> layers = Take(nkPrjLayerW(u"仓库", u"项目"));
  ASSERT_TRUE(layers);
  // The layer is stored with the uri a.json, so this name shows that the answer carries a changed
  // uri and not the stored one.
  EXPECT_NE(layers->find("a_verr.json"), std::string::npos) << *layers;
  // The depot paths come back in the process's ANSI page.
  const std::optional<std::string> path =
      Take(nkGetDepotPrjPath(Text(u"仓库").a(), Text(u"项目").a()));
  ASSERT_TRUE(path);
  // Both sides are turned into UTF-16 first, because the answer's bytes depend on the code page
  // while the expected path is UTF-8. The path must end with a slash.
  EXPECT_EQ(NkStringUtils::FromAnsi(*path), NkStringUtils::FromUtf8(m_depot.string() + "/项目/"));
}

}  // namespace
