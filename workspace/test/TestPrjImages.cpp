// Pictures of the project store through the library: where they are stored, what reads fall back
// to, ids and listings, removals, the checks made before an old picture is touched, and the
// thumbnails that the real thumbnail program writes (checked with djpeg, pngcheck and file).
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "MediaTestKit.h"
#include "WorkspaceTestKit.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/testkit/TempFolder.h"
#include "nkworkspace/ProjectImages.h"

namespace nkworkspace {
namespace {
using nkwstest::fs::path;

struct Read {
  int code = -1;  // 0 when the getter answered NULL
  std::vector<uint8_t> bytes;
  std::string mime;
};

class PrjImages : public ::testing::Test {
 protected:
  void SetUp() override {
    nkwstest::LinkPrograms();
    depot_ = nkwstest::MakeDepot();
    named_ = depot_ / "P1" / "prjData" / "app" / "NamedImages";
    ids_ = depot_ / "P1" / "prjData" / "app" / "IdImages";
  }
  void TearDown() override { nkwstest::WaitForThumbnailers(); }

  static std::string Answer(char* a) {
    std::string s = a != nullptr ? a : "NULL";
    nkFreeMem(a);
    return s;
  }
  std::string Set(const char* name, const std::vector<uint8_t>& b, int type) {
    return Answer(
        SetPrjImage("Main", "P1", "app", name, b.data(), static_cast<uint32_t>(b.size()), type));
  }
  static Read Take(char* answer, char* data, uint32_t len, const char* mime) {
    Read r;
    r.code = answer == nullptr ? 0 : nkwstest::CodeOf(answer);
    if (data != nullptr) r.bytes.assign(data, data + len);
    nkFreeMem(data);
    r.mime = mime;
    return r;
  }
  Read Get(const char* name, uint32_t size) {
    char* data = nullptr;
    uint32_t len = 0;
    char mime[11] = "";
    char* answer = GetPrjImageByName("Main", "P1", "app", name, size, &data, &len, mime);
    return Take(answer, data, len, mime);
  }
  Read GetId(int id, uint32_t size) {
    char* data = nullptr;
    uint32_t len = 0;
    char mime[11] = "";
    char* answer = GetPrjImageById("Main", "P1", "app", id, size, &data, &len, mime);
    return Take(answer, data, len, mime);
  }
  // Waits for the three thumbnails of a base.
  static bool ThumbnailsAppear(const path& base) {
    for (int i = 0; i < 1500; ++i) {
      bool all = true;
      for (const char* t : {".Thum64.jpg", ".Thum128.jpg", ".Thum256.jpg"})
        all = all && nkwstest::fs::exists(base.string() + t);
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  path depot_, named_, ids_;
};

const std::vector<uint8_t> kBytes(64, 'x');  // the store does not look at the bytes

TEST_F(PrjImages, StoredFilesAndFallBacks) {
  const std::vector<uint8_t> jpg = nkwstest::MakeJpeg(40, 30, 200, 10, 10);
  ASSERT_EQ(Set("pic", jpg, 0), R"({"Error":{"ErrorCode":0}})");
  EXPECT_TRUE(nkwstest::fs::exists(named_ / "pic.jpg"));
  ASSERT_TRUE(ThumbnailsAppear(named_ / "pic"));
  nkwstest::fs::remove(named_ / "pic.Thum128.jpg");
  // Size codes: a missing thumbnail and any other code give the full picture.
  for (uint32_t size : {0u, 2u, 7u}) {
    const Read r = Get("pic", size);
    SCOPED_TRACE(size);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.bytes, jpg);
    EXPECT_EQ(r.mime, "image/jpeg");
  }
  // A PNG save removes the JPEG and its thumbnails; reads answer it as PNG.
  const std::vector<uint8_t> png = nkwstest::MakePng(30, 20, false);
  ASSERT_EQ(Set("pic", png, 1), R"({"Error":{"ErrorCode":0}})");
  EXPECT_FALSE(nkwstest::fs::exists(named_ / "pic.jpg"));
  EXPECT_FALSE(nkwstest::fs::exists(named_ / "pic.Thum64.jpg"));
  const Read r = Get("pic", 0);
  EXPECT_EQ(r.bytes, png);
  EXPECT_EQ(r.mime, "image/png");
  // A missing picture: error 2 of the last try, with the PNG MIME text.
  const Read none = Get("nothing", 1);
  EXPECT_EQ(none.code, 2);
  EXPECT_TRUE(none.bytes.empty());
  EXPECT_EQ(none.mime, "image/png");
}

TEST_F(PrjImages, IdsAndListing) {
  EXPECT_EQ(nkwstest::Jq(".", Answer(GetPrjAllImage("Main", "P1", "app"))),
            R"({"Error":{"ErrorCode":0},"namedImages":[],"idImages":[]})");
  EXPECT_EQ(Set(nullptr, kBytes, 0), R"({"objId":1,"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Set("", kBytes, 1), R"({"objId":2,"Error":{"ErrorCode":0}})");
  nkwstest::WriteText(ids_ / "4.JPG", "0123456789ab");
  // Not ids: a leading zero, the number 0, a thumbnail, another extension.
  for (const char* other : {"05.jpg", "0.png", "6.Thum64.jpg", "7.gif", "8"})
    nkwstest::WriteText(ids_ / other, "0123456789ab");
  EXPECT_EQ(Set(nullptr, kBytes, 0), R"({"objId":3,"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Set("b", kBytes, 0), R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Set("a", kBytes, 1), R"({"Error":{"ErrorCode":0}})");
  nkwstest::WriteText(named_ / "a.Thum64.jpg", "0123456789ab");
  nkwstest::WriteText(named_ / "A.jpg", "0123456789ab");
  EXPECT_EQ(nkwstest::Jq("[.namedImages,.idImages]", Answer(GetPrjAllImage("Main", "P1", "app"))),
            R"([["A","b"],[1,2,3,4]])");  // one name per spelling, in scan order
  EXPECT_EQ(GetId(2, 0).mime, "image/png");
  // Removals by list: ids 3 and 5 (5 is not there), names with a bad second key.
  EXPECT_EQ(nkwstest::CodeOf(DelPrjImageByIds("Main", "P1", "app", R"({"objIds":[3,5,"1"]})")), 0);
  EXPECT_FALSE(nkwstest::fs::exists(ids_ / "3.jpg"));
  EXPECT_TRUE(nkwstest::fs::exists(ids_ / "1.jpg"));  // a text names no id
  EXPECT_EQ(nkwstest::CodeOf(DelPrjImageByNames("Main", "P1", "app", R"({"keys":["b","x y"]})")),
            4);
  EXPECT_FALSE(nkwstest::fs::exists(named_ / "b.jpg"));
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjImageByName("Main", "P1", "app", "gone")), 0);
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjImageById("Nowhere", "P1", "app", 1)), 0);
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjImageById("Main", "P1", "app", 2)), 0);
  EXPECT_FALSE(nkwstest::fs::exists(ids_ / "2.png"));
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjAllImage("Main", "P1", "app")), 0);
  EXPECT_EQ(nkwstest::Jq("[.namedImages,.idImages]", Answer(GetPrjAllImage("Main", "P1", "app"))),
            R"([[],[]])");
}

// Bad arguments and data are refused before the stored picture is touched.
TEST_F(PrjImages, RefusedBeforeAnythingIsTouched) {
  ASSERT_EQ(Set("keep", kBytes, 0), R"({"Error":{"ErrorCode":0}})");
  ASSERT_EQ(nkwstest::CodeOf(SetPrjImageById("Main", "P1", "app", 9, kBytes.data(), 64, 0)), 0);
  const std::vector<uint8_t> tiny(5, 'y');
  struct Case {
    const char* what;
    char* (*call)(const void*, uint32_t);
    const void* data;
    uint32_t len;
    int code;
  };
  const Case cases[] = {
      {"NULL data by name",
       [](const void* d, uint32_t n) { return SetPrjImage("Main", "P1", "app", "keep", d, n, 1); },
       nullptr, 64, 6},
      {"short data by name",
       [](const void* d, uint32_t n) { return SetPrjImage("Main", "P1", "app", "keep", d, n, 1); },
       tiny.data(), 5, 5},
      {"too long by name",
       [](const void* d, uint32_t n) { return SetPrjImage("Main", "P1", "app", "keep", d, n, 1); },
       kBytes.data(), 52428801, 5},
      {"NULL data by id",
       [](const void* d, uint32_t n) { return SetPrjImageById("Main", "P1", "app", 9, d, n, 1); },
       nullptr, 64, 6},
      {"short data by id",
       [](const void* d, uint32_t n) { return SetPrjImageById("Main", "P1", "app", 9, d, n, 1); },
       tiny.data(), 5, 5},
      {"id 0",
       [](const void* d, uint32_t n) { return SetPrjImageById("Main", "P1", "app", 0, d, n, 1); },
       kBytes.data(), 64, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nkwstest::CodeOf(c.call(c.data, c.len)), c.code);
  }
  EXPECT_EQ(nkwstest::ReadBytes(named_ / "keep.jpg"), kBytes);
  EXPECT_EQ(nkwstest::ReadBytes(ids_ / "9.jpg"), kBytes);
  EXPECT_FALSE(nkwstest::fs::exists(named_ / "keep.png"));
  char* data = nullptr;
  uint32_t len = 0;
  EXPECT_EQ(
      nkwstest::CodeOf(GetPrjImageByName("Main", "P1", "app", "keep", 0, &data, &len, nullptr)), 8);
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjImageByName("Main", "P1", "app", "../keep")), 4);
  EXPECT_TRUE(nkwstest::fs::exists(named_ / "keep.jpg"));
}

// Names and ids that would step out of the collection folder.
TEST_F(PrjImages, TraversalNamesAreRefused) {
  const char* const names[] = {"..",  ".",   "../x",     "..\\x",    "/etc/passwd",
                               "a/b", "C:x", "a\\..\\b", ".nktmp-x", "a b"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nkwstest::CodeOf(SetPrjImage("Main", "P1", "app", name, kBytes.data(), 64, 0)), 4);
    EXPECT_EQ(Get(name, 0).code, 4);
    EXPECT_EQ(nkwstest::CodeOf(RemovePrjImageByName("Main", "P1", "app", name)), 4);
    const std::string request = nlohmann::json({{"keys", {name}}}).dump();
    EXPECT_EQ(nkwstest::CodeOf(DelPrjImageByNames("Main", "P1", "app", request.c_str())), 4);
  }
  for (const char* prj : {"..", "../P1", "/tmp"}) {
    SCOPED_TRACE(prj);
    EXPECT_EQ(nkwstest::CodeOf(SetPrjImage("Main", prj, "app", "x", kBytes.data(), 64, 0)), 6);
  }
  EXPECT_FALSE(nkwstest::fs::exists(depot_.parent_path() / "prjData"));
}

// Thumbnails of real pictures: djpeg decodes them at the sizes of their names, aspect kept and
// never enlarged; file agrees with the MIME text; pngcheck accepts the PNG that is read back.
TEST_F(PrjImages, ThumbnailsOfRealPictures) {
  struct Picture {
    const char* name;
    std::vector<uint8_t> bytes;
    int type;
    uint32_t w, h;
  };
  const Picture pictures[] = {
      {"wide", nkwstest::MakeJpeg(1200, 800, 10, 200, 10), 0, 1200, 800},
      {"tall", nkwstest::MakePng(300, 900, true), 1, 300, 900},
      {"small", nkwstest::MakePng(100, 50, false), 1, 100, 50},
      // Stored as .jpg though it is a PNG: the program goes by the bytes.
      {"misnamed", nkwstest::MakePng(512, 512, false), 0, 512, 512},
  };
  for (const Picture& p : pictures)
    ASSERT_EQ(Set(p.name, p.bytes, p.type), R"({"Error":{"ErrorCode":0}})");
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(ThumbnailsAppear(named_ / p.name));
    const std::pair<uint32_t, uint32_t> sides[] = {{64, 1}, {128, 2}, {256, 3}};
    for (const auto& [side, code] : sides) {
      const path thumb = named_ / (std::string(p.name) + ".Thum" + std::to_string(side) + ".jpg");
      const auto [w, h] = nkwstest::DjpegSize(thumb);
      const uint32_t longest = std::min(side, std::max(p.w, p.h));
      EXPECT_EQ(std::max(w, h), longest) << thumb;
      const double aspect = static_cast<double>(p.w) / p.h;
      EXPECT_NEAR(static_cast<double>(w) / h, aspect, aspect * 2.0 / std::min(w, h) + 0.01);
      const Read r = Get(p.name, code);
      EXPECT_EQ(r.mime, "image/jpeg");
      EXPECT_EQ(r.bytes, nkwstest::ReadBytes(thumb));
      EXPECT_EQ(nkwstest::RunCommand("file -b --mime-type '" + thumb.string() + "'").out,
                "image/jpeg\n");
    }
  }
  const Read full = Get("tall", 0);
  ASSERT_EQ(full.mime, "image/png");
  const path back = path(std::getenv("TMPDIR")) / "back.png";
  nkwstest::WriteBytes(back, full.bytes);
  EXPECT_EQ(nkwstest::RunCommand("pngcheck -q '" + back.string() + "'").status, 0);
  EXPECT_EQ(nkwstest::RunCommand("file -b --mime-type '" + back.string() + "'").out, "image/png\n");
  // Bytes that are no picture get no thumbnails, and the program says so.
  ASSERT_EQ(Set("junk", kBytes, 0), R"({"Error":{"ErrorCode":0}})");
  nkwstest::WaitForThumbnailers();
  EXPECT_EQ(nkwstest::RunCommand(std::string(NK_SERVICES_PATH) + " CreateThumbnail '" +
                                 (named_ / "junk.jpg").string() + "' 2>/dev/null")
                .status,
            2);
  EXPECT_FALSE(nkwstest::fs::exists(named_ / "junk.Thum64.jpg"));
}

// A large picture keeps the thumbnail program busy; a save of a small one and a removal
// meanwhile must never be followed by thumbnails of the picture they replaced.
TEST_F(PrjImages, SlowThumbnailsOfAReplacedPictureNeverStay) {
  const std::vector<uint8_t> big = nkwstest::MakePng(6000, 6000, false);
  const std::vector<uint8_t> small = nkwstest::MakeJpeg(200, 400, 0, 0, 250);
  ASSERT_EQ(Set("swap", big, 1), R"({"Error":{"ErrorCode":0}})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Set("swap", small, 0), R"({"Error":{"ErrorCode":0}})");
  ASSERT_TRUE(nkwstest::WaitForThumbnailers());
  ASSERT_TRUE(ThumbnailsAppear(named_ / "swap"));
  EXPECT_EQ(nkwstest::DjpegSize(named_ / "swap.Thum256.jpg"),
            (std::pair<uint32_t, uint32_t>{128, 256}));
  EXPECT_FALSE(nkwstest::fs::exists(named_ / "swap.png"));

  ASSERT_EQ(Set("gone", big, 1), R"({"Error":{"ErrorCode":0}})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(nkwstest::CodeOf(RemovePrjImageByName("Main", "P1", "app", "gone")), 0);
  ASSERT_TRUE(nkwstest::WaitForThumbnailers());
  for (const char* t : {".Thum64.jpg", ".Thum128.jpg", ".Thum256.jpg"})
    EXPECT_FALSE(nkwstest::fs::exists(named_.string() + "/gone" + t)) << t;
  EXPECT_EQ(Get("gone", 3).code, 2);
}

// Many saves at once start no more thumbnail programs than there are cores, and every picture
// gets its thumbnails in the end.
TEST_F(PrjImages, ThumbnailProgramsAreBoundedAndNoneIsDropped) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<uint8_t> picture = nkwstest::MakePng(2500, 2500, true);
  const int pictures = static_cast<int>(cores) * 2 + 3;
  for (int i = 0; i < pictures; ++i)
    ASSERT_EQ(Set(("many" + std::to_string(i)).c_str(), picture, 1),
              R"({"Error":{"ErrorCode":0}})");
  size_t most = 0;
  while (true) {
    const size_t running = nkwstest::RunningThumbnailers();
    most = std::max(most, running);
    bool all = true;
    for (int i = 0; i < pictures && all; ++i)
      all = nkwstest::fs::exists(named_ / ("many" + std::to_string(i) + ".Thum256.jpg"));
    if (all && running == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LE(most, cores);
  EXPECT_GT(most, 0u);
}

// A picture above 100 million pixels is refused from its header, before its pixels exist.
TEST(ThumbnailProgram, RefusesHugePicturesFromTheHeader) {
  nktest::TempFolder folder;
  // A PNG header of 20000 x 20000 with no image data behind it.
  std::vector<uint8_t> png = nkwstest::MakePng(1, 1, false);
  const uint8_t huge[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
  std::memcpy(&png[16], huge, 8);
  const uLong crc = crc32(0, &png[12], 17);  // "IHDR" and its 13 bytes
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  nkwstest::WriteBytes(folder / "huge.png", png);
  const nkwstest::CommandResult r =
      nkwstest::RunCommand(std::string(NK_SERVICES_PATH) + " CreateThumbnail '" +
                           (folder / "huge.png").string() + "' 2>&1");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("too large"), std::string::npos) << r.out;
  EXPECT_EQ(nkwstest::RunCommand(std::string(NK_SERVICES_PATH) + " 2>/dev/null").status, 1);
}

// Cut and damaged pictures end the program with an answer (2, or 0 for a JPEG whose decoder
// fills what is missing), never with a crash, and leave no half thumbnail.
TEST(ThumbnailProgram, SurvivesCutAndDamagedPictures) {
  nktest::TempFolder folder;
  const std::vector<uint8_t> sources[] = {nkwstest::MakePng(300, 200, true),
                                          nkwstest::MakeJpeg(300, 200, 1, 2, 3)};
  for (const std::vector<uint8_t>& source : sources) {
    for (size_t cut :
         {size_t{3}, size_t{8}, size_t{20}, size_t{33}, source.size() / 2, source.size() - 1}) {
      std::vector<uint8_t> bytes(source.begin(), source.begin() + static_cast<long>(cut));
      if (cut == source.size() / 2) bytes[cut - 1] ^= 0x5A;
      const path picture = folder / "cut.jpg";
      nkwstest::WriteBytes(picture, bytes);
      const int status = nkwstest::RunCommand(std::string(NK_SERVICES_PATH) + " CreateThumbnail '" +
                                              picture.string() + "' 2>/dev/null")
                             .status;
      SCOPED_TRACE(cut);
      EXPECT_TRUE(status == 2 || status == 0) << status;
      for (const auto& e : nkwstest::fs::directory_iterator(folder.Path()))
        EXPECT_EQ(e.path().filename().string().rfind(".nktmp-", 0), std::string::npos);
      if (status == 0) {
        EXPECT_NE(nkwstest::DjpegSize(folder / "cut.Thum64.jpg").first, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace nkworkspace
