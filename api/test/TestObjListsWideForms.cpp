// The W forms of the object-list and query-configuration exports answer exactly what their A
// forms answer, for NULL, ASCII and CJK folders and names, in the code page the process runs with
// (UTF-8 or GBK).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "WideFormsKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "norka/NorkaTileset.h"

namespace {
namespace fs = std::filesystem;
using nkapitest::Take;
using nkapitest::Text;

TEST(ObjListsWideForms, SameAnswers) {
  const fs::path root = nktest::Folder("列表");
  for (const char* sub : {"中文", "plain"}) {
    fs::create_directories(root / sub);
    std::ofstream(root / sub / "旧.json") << R"({"layers":[],"Error":{"ErrorCode":0}})";
  }
  const std::u16string base = NkStringUtils::FromUtf8(root.string());
  const Text folders[] = {Text(base + u"/中文"), Text(base + u"/plain/"), Text(base + u"\\无此"),
                          u"", nullptr};
  const Text names[] = {u"旧", u"新表", u"../x", u"", nullptr};
  const char* request = R"({"layers":[{"name":"组","layers":[]}]})";
  const std::string config = R"({"info":{"cfgName":"方案"},"q":1})";
  int saved = 0;
  for (const Text& folder : folders) {
    SCOPED_TRACE(folder.utf8);
    for (const Text& name : names) {
      SCOPED_TRACE(name.utf8);
      const auto a = Take(nkObjList_UpdateA(request, folder.a(), name.a()));
      EXPECT_EQ(Take(nkObjList_UpdateW(request, folder.w(), name.w())), a);
      if (a == R"({"Error":{"ErrorCode":0}})") ++saved;
      bool foundA = true, foundW = true;
      EXPECT_EQ(Take(nkObjList_GetW(folder.w(), name.w(), &foundW)),
                Take(nkObjList_GetA(folder.a(), name.a(), &foundA)));
      EXPECT_EQ(foundW, foundA);
      uint32_t lenA = 9, lenW = 9;
      EXPECT_EQ(Take(nkQueryConfigGetW(folder.w(), name.w(), &lenW)),
                Take(nkQueryConfigGetA(folder.a(), name.a(), &lenA)));
      EXPECT_EQ(lenW, lenA);
    }
    uint32_t lenA = 9, lenW = 9;
    EXPECT_EQ(Take(nkQueryConfigAddW(folder.w(), config.c_str(), &lenW)),
              Take(nkQueryConfigAddA(folder.a(), config.c_str(), &lenA)));
    EXPECT_EQ(lenW, lenA);
  }
  EXPECT_EQ(saved, 4);  // two good names in each of the two folders that exist
  EXPECT_TRUE(fs::exists(root / "中文" / "新表.json"));
  EXPECT_TRUE(fs::exists(root / "plain" / "方案.json"));
  bool found = false;
  EXPECT_EQ(Take(nkObjList_GetW((base + u"/中文").c_str(), u"旧", &found)),
            R"({"Error":{"ErrorCode":0}})");  // a group without leaves makes no node
  EXPECT_TRUE(found);
}

}  // namespace
