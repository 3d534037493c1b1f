// The W forms of the place search and scheme exports answer exactly what their A forms answer,
// for NULL, ASCII and CJK texts, in the code page the process runs with (UTF-8 or GBK).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "WideFormsKit.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "norka/NorkaTileset.h"

namespace {
namespace fs = std::filesystem;

using nkapitest::Take;
using nkapitest::Text;

// ASSERT_NE needs a function returning void and leaves just this helper when it fails; SetUp then
// carries on with its next file. The mode "wb" puts the bytes on disk unchanged.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Registers two depot names, one CJK and one ASCII, over the same directory, so a request must
// find the same places under either name. Both folders hold identical files, which makes the
// folder name the one thing that differs between them.
class PlacesWideForms : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path depot = nktest::Folder("地名仓库");
    nktest::RegistryBuilder().Depot("地名仓库", depot).Depot("Main", depot).Apply();
    for (const char* folder : {"中文", "plain"}) {
      const fs::path q = depot / folder / "query";
      Write(q / "POIConfig.json", R"({"poi":[{"type":"LocalJson","connection":"地名.json"}]})");
      Write(q / "地名.json",
            R"({"poi":[{"name":"西湖","lon":120,"lat":30},{"name":"Lake","lon":1,"lat":2}]})");
      Write(q / "Schemes.json", R"({"schemes":[{"名称":"学校"}]})");
      Write(q / "图标.png", "PICTURE");
    }
  }
};

TEST_F(PlacesWideForms, SameAnswers) {
  const Text requests[] = {u"{\"poi\":\"西湖\"}", u"{\"poi\":\"lake\"}", u"{}", nullptr};
  const Text depots[] = {u"地名仓库", u"Main", u"无此仓库", nullptr};
  const Text folders[] = {u"中文", u"plain", u"..", nullptr};
  const Text icons[] = {u"图标.png", u"POIConfig.json", nullptr};
  // Counts the A answers that contain 西湖. Equality of the two forms would also hold if both failed
  // alike, so this count proves that real hits came back: 2 depots x 2 folders x 1 matching
  // request = 4.
  int answered = 0;
  for (const Text& depot : depots)
    for (const Text& folder : folders) {
      SCOPED_TRACE(depot.utf8 + " / " + folder.utf8);
      for (const Text& request : requests) {
        const auto a = Take(nkQueryPOIA(request.u8(), depot.a(), folder.a()));
        EXPECT_EQ(Take(nkQueryPOIW(request.w(), depot.w(), folder.w())), a);
        if (a && a->find("西湖") != std::string::npos) ++answered;
      }
      EXPECT_EQ(Take(nkQuerySchemeGetW(depot.w(), folder.w())),
                Take(nkQuerySchemeGetA(depot.a(), folder.a())));
      for (const Text& icon : icons) {
        // Both lengths start from the same odd value, so they still compare equal if neither form
        // writes one, and differ if just one form does.
        int lenA = -5, lenW = -5;
        const auto a = Take(nkQuerySchemeIconA(depot.a(), folder.a(), icon.a(), &lenA), &lenA);
        EXPECT_EQ(Take(nkQuerySchemeIconW(depot.w(), folder.w(), icon.w(), &lenW), &lenW), a);
        EXPECT_EQ(lenW, lenA);
      }
    }
  EXPECT_EQ(answered, 4);  // both depot names, both folders
  int len = 0;
  // Pins the bytes themselves: PICTURE is 7 bytes long, as SetUp wrote it.
  EXPECT_EQ(Take(nkQuerySchemeIconW(u"地名仓库", u"中文", u"图标.png", &len), &len), "PICTURE");
  EXPECT_EQ(len, 7);
}

}  // namespace
