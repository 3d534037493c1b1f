// The W forms of the annotation, plan and roam path exports answer what their A forms answer, for
// NULL, ASCII and CJK texts, in the code page the process runs with (UTF-8 or GBK); the Chinese
// "Type" texts of the plans arrive through the W forms.
#include <gtest/gtest.h>

#include <cstdio>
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

// Dates differ between two calls a second apart: compare answers without them.
std::optional<std::string> NoDate(std::optional<std::string> s) {
  // A NULL answer stays NULL, so the comparison still tells it apart from an empty text.
  if (!s) return s;
  // The key with its colon and opening quote is 8 characters long, so at + 8 is where the value
  // starts. Its 19 characters become the single letter D and the closing quote stays. The search
  // resumes at at + 1 because the key itself is left in place: starting again from at would find
  // the same key forever. A list with several annotations gets all its dates replaced this way.
  for (size_t at = s->find("\"date\":\""); at != std::string::npos;
       at = s->find("\"date\":\"", at + 1))
    s->replace(at + 8, 19, "D");
  return s;
}

// Both depot names lead to one folder, so what is stored through one name is there for the other.
// The folder holds two projects, one with a CJK name and one ASCII; the name "../x" used by the
// tests is deliberately not among them.
class SceneWideForms : public ::testing::Test {
 protected:
  void SetUp() override {
    m_depot = nktest::Folder("仓库");
    nktest::RegistryBuilder().Depot("仓库", m_depot).Depot("Main", m_depot).Apply();
    fs::create_directories(m_depot / "项目");
    fs::create_directories(m_depot / "p");
  }
  fs::path m_depot;
};

// The eight-byte PNG signature and two more bytes: enough to tell the picture by its first bytes,
// but not an image that could be decoded.
const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2};

// Runs 3 x 4 x 3 = 36 combinations of depot, project and text through add, list, edit, picture,
// show flag and delete, with both forms at each step. Both forms work on the same stored data, so
// a combination has to remove what it added before the next one starts.
TEST_F(SceneWideForms, AnnotationsSameAnswers) {
  const std::vector<Text> depots = {Text(std::nullopt), {u"仓库"}, {u"未知"}};
  const std::vector<Text> projects = {Text(std::nullopt), {u"项目"}, {u"p"}, {u"../x"}};
  const std::vector<Text> texts = {Text(std::nullopt), {u"中文内容"}, {u"abc"}};
  for (const Text& d : depots) {
    for (const Text& p : projects) {
      for (const Text& t : texts) {
        SCOPED_TRACE(nktest::U8(d.w()) + " / " + nktest::U8(p.w()) + " / " + nktest::U8(t.w()));
        bool okA = false, okW = false;
        // The A add and the W add each add one (ids 1 and 2): the answers differ in the id only.
        const std::optional<std::string> a = NoDate(Take(
            nkAddDynAnnotationA(t.a(), t.a(), d.a(), p.a(), 0, t.a(), t.a(), nullptr, 0, &okA)));
        std::optional<std::string> w = NoDate(Take(
            nkAddDynAnnotationW(t.w(), t.w(), d.w(), p.w(), 0, t.w(), t.w(), nullptr, 0, &okW)));
        EXPECT_EQ(okA, okW);
        // Turns the id of the W answer into that of the A answer; the replaced text is 6
        // characters long. This is done only after a successful add, since a refused one may have
        // no text or no id. It needs the W add to have got id 2: otherwise find gives npos and
        // replace throws std::out_of_range.
        if (okW) w->replace(w->find("\"id\":2"), 6, "\"id\":1");
        EXPECT_EQ(a, w);
        EXPECT_EQ(NoDate(Take(nkGetDynAnnotationsA(d.a(), p.a(), &okA))),
                  NoDate(Take(nkGetDynAnnotationsW(d.w(), p.w(), &okW))));
        EXPECT_EQ(okA, okW);
        // Both forms edit annotation 1 with the same values, so the second edit repeats the first
        // and the two answers can be compared. The edit also attaches the picture that is fetched
        // next.
        EXPECT_EQ(NoDate(Take(nkEditDynAnnotationA(d.a(), p.a(), 1, t.a(), t.a(), t.a(), kPng,
                                                   sizeof kPng, &okA))),
                  NoDate(Take(nkEditDynAnnotationW(d.w(), p.w(), 1, t.w(), t.w(), t.w(), kPng,
                                                   sizeof kPng, &okW))));
        // Both sides start from the same values, so an export that leaves an out-parameter alone
        // in one form but writes it in the other shows up as a difference. The ext values start at
        // the size of their buffers.
        int lenA = -1, lenW = -1, extA = 8, extW = 8;
        char bufA[8] = "", bufW[8] = "";
        uint8_t* pa = nkGetAnnotationImgA(d.a(), p.a(), 1, &lenA, bufA, &extA, &okA);
        uint8_t* pw = nkGetAnnotationImgW(d.w(), p.w(), 1, &lenW, bufW, &extW, &okW);
        EXPECT_EQ(pa == nullptr, pw == nullptr);
        EXPECT_EQ(lenA, lenW);
        EXPECT_STREQ(bufA, bufW);
        EXPECT_EQ(okA, okW);
        // The caller owns the picture bytes. For combinations that are refused the pointer is
        // NULL, and nkFreeMem is called all the same.
        nkFreeMem(pa);
        nkFreeMem(pw);
        EXPECT_EQ(Take(nkSetDynlabelShowA(d.a(), p.a(), false)),
                  Take(nkSetDynlabelShowW(d.w(), p.w(), false)));
        EXPECT_EQ(Take(nkGetDynlabelShowA(d.a(), p.a())), Take(nkGetDynlabelShowW(d.w(), p.w())));
        // The A form deletes id 1 and the W form id 2, so both annotations of this combination are
        // gone. The next combination relies on this, as its adds are expected to get ids 1 and 2
        // again.
        EXPECT_EQ(Take(nkDelDynAnnotationA(d.a(), p.a(), 1, &okA)),
                  Take(nkDelDynAnnotationW(d.w(), p.w(), 2, &okW)));
        EXPECT_EQ(okA, okW);
      }
    }
  }
  // The CJK texts went through whole.
  bool ok = false;
  ASSERT_TRUE(Take(nkAddDynAnnotationW(u"用户", u"张三", u"仓库", u"项目", 0, u"中文内容", u"位置",
                                       nullptr, 0, &ok)));
  ASSERT_TRUE(ok);
  const std::optional<std::string> list = Take(nkGetDynAnnotationsW(u"仓库", u"项目", nullptr));
  ASSERT_TRUE(list);
  EXPECT_NE(list->find(R"("userName":"张三")"), std::string::npos) << *list;
  EXPECT_NE(list->find(R"("content":"中文内容")"), std::string::npos) << *list;
}

// Sends each request to the query and the edit export, with valid, unknown and broken ones among
// them. The A forms take depot and folder in the ANSI page but the request as UTF-8, hence r.u8()
// beside d.a() and f.a().
TEST_F(SceneWideForms, PlansSameAnswersAndChineseTypes) {
  const std::vector<Text> requests = {
      Text(std::nullopt),
      {u"{\"Type\":\"获取Project清单\"}"},
      {u"{\"Type\":\"添加新的Project进度数据\",\"ProjectName\":\"方案\",\"PlanData\":{\"名\":1},"
       u"\"ProjectXMLData\":\"PGEvPg==\"}"},
      {u"{\"Type\":\"获取特定Project进度数据\",\"ProjectName\":\"方案\"}"},
      {u"{\"Type\":\"删除Project进度数据\",\"ProjectName\":\"方案\"}"},
      {u"{\"Type\":\"未知\"}"},
      {u"not json"}};
  const std::vector<Text> depots = {Text(std::nullopt), {u"仓库"}, {u"未知"}};
  const std::vector<Text> folders = {Text(std::nullopt), {u"项目"}, {u"../x"}};
  for (const Text& d : depots) {
    for (const Text& f : folders) {
      for (const Text& r : requests) {
        SCOPED_TRACE(nktest::U8(d.w()) + " / " + nktest::U8(f.w()) + " / " + nktest::U8(r.w()));
        EXPECT_EQ(Take(nkProjPlanQueryA(d.a(), f.a(), r.u8())),
                  Take(nkProjPlanQueryW(d.w(), f.w(), r.w())));
        const std::optional<std::string> a = Take(nkProjPlanEditA(d.a(), f.a(), r.u8()));
        // Removes the plan that the A edit may have added, so the W edit starts from the same
        // state. Without this the W form would add a plan that already exists, and its answer
        // could differ for that reason alone.
        nkFreeMem(nkProjPlanEditA(d.a(), f.a(),
                                  "{\"Type\":\"删除Project进度数据\",\"ProjectName\":\"方案\"}"));
        EXPECT_EQ(a, Take(nkProjPlanEditW(d.w(), f.w(), r.w())));
        // Clears the plan once more, so that the next request does not find what the W edit left.
        nkFreeMem(nkProjPlanEditA(d.a(), f.a(),
                                  "{\"Type\":\"删除Project进度数据\",\"ProjectName\":\"方案\"}"));
      }
    }
  }
  // The loop ends with the plan deleted, so this add starts afresh. The next two checks depend on
  // it: the list must name the plan, and its XML must lie in a folder with the plan's CJK name.
  EXPECT_EQ(Take(nkProjPlanEditW(u"仓库", u"项目", requests[2].w())),
            R"({"Error":{"ErrorCode":0,"DisplayText":""}})");
  EXPECT_EQ(Take(nkProjPlanQueryW(u"仓库", u"项目", requests[1].w())),
            R"({"ProjectNameList":["方案"],"Error":{"ErrorCode":0,"DisplayText":""}})");
  EXPECT_TRUE(fs::exists(m_depot / "项目" / "ProjPlan" / "Project" / "方案" / "Plan.xml"));
}

TEST_F(SceneWideForms, RoamPathsSameAnswers) {
  fs::create_directories(m_depot / "项目" / "axis");
  FILE* f = fopen((m_depot / "项目" / "axis" / "路线.czml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The six numbers are two positions of longitude, latitude and height: 1, 2, 3 and 4, 5, 6. The
  // last check of this test looks for the first of them as x, y and z.
  fputs(R"([{"id":"axis","polyline":{"positions":{"cartographicDegrees":[1,2,3,4,5,6]}}}])", f);
  fclose(f);
  const std::vector<Text> depots = {Text(std::nullopt), {u"仓库"}, {u"未知"}};
  const std::vector<Text> folders = {Text(std::nullopt), {u"项目"}, {u"../x"}};
  const std::vector<Text> clips = {
      Text(std::nullopt), {u"{\"pathclips\":[{\"id\":1,\"name\":\"环线\"}]}"}, {u"not json"}};
  for (const Text& d : depots) {
    for (const Text& fo : folders) {
      SCOPED_TRACE(nktest::U8(d.w()) + " / " + nktest::U8(fo.w()));
      for (const Text& c : clips) {
        bool okA = false, okW = false;
        // Both forms save the same text to the same folder, so the reads that follow compare
        // answers about one stored state. Clip 1, asked for below, is the id in the valid text.
        EXPECT_EQ(Take(nkSaveRoamPathClipsA(d.a(), fo.a(), c.a(), &okA)),
                  Take(nkSaveRoamPathClipsW(d.w(), fo.w(), c.w(), &okW)));
        EXPECT_EQ(okA, okW);
        EXPECT_EQ(Take(nkGetRoamPathClipsListA(d.a(), fo.a(), &okA)),
                  Take(nkGetRoamPathClipsListW(d.w(), fo.w(), &okW)));
        EXPECT_EQ(Take(nkGetRoamPathClipA(d.a(), fo.a(), 1, &okA)),
                  Take(nkGetRoamPathClipW(d.w(), fo.w(), 1, &okW)));
        EXPECT_EQ(okA, okW);
        EXPECT_EQ(Take(nkLoadRoamPathClipsA(d.a(), fo.a(), &okA)),
                  Take(nkLoadRoamPathClipsW(d.w(), fo.w(), &okW)));
      }
      // The braced list lives until the loop ends, so the reference to its temporary texts stays
      // valid. The names are NULL, the file written above without its extension, and a path that
      // climbs out of the folder.
      for (const Text& line : {Text(std::nullopt), Text(u"路线"), Text(u"../../x")}) {
        EXPECT_EQ(Take(nkGetRoamPathInfoA(d.a(), fo.a(), line.a())),
                  Take(nkGetRoamPathInfoW(d.w(), fo.w(), line.w())));
      }
    }
  }
  // The CJK clip name went through the W save, whatever the code page.
  ASSERT_TRUE(Take(nkSaveRoamPathClipsW(u"仓库", u"项目", clips[1].w(), nullptr)));
  // The loop has already saved this clip in this folder, yet the expected list holds it once:
  // saving again must not add a duplicate.
  EXPECT_EQ(Take(nkGetRoamPathClipsListW(u"仓库", u"项目", nullptr)),
            R"({"Error":{"ErrorCode":0},"Content":[{"id":1,"name":"环线"}]})");
  const std::optional<std::string> info = Take(nkGetRoamPathInfoW(u"仓库", u"项目", u"路线"));
  ASSERT_TRUE(info);
  EXPECT_NE(info->find(R"("VazuItems":[{"position":{"x":1,"y":2,"z":3})"), std::string::npos)
      << *info;
}

}  // namespace
