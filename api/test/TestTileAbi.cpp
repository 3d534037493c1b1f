// What the C interface of the tile and URL exports owns: every W form answers what its A form
// answers (CJK names included, under both code pages), required pointers, NULL texts, the MIME
// object and its texts, and who frees what (no object outlives its answer).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Handles.h"
#include "norka/NorkaTileset.h"

namespace {

using nktest::HandleGuard;

// The data sources, written once per process: "small" (SmallTileset) and "小城" (the same file
// under a CJK name), with a cache folder.
void Fixture() {
  // The initializer of a local static runs on the first call only, so later tests find the files,
  // the registration and the cache folder already set up and share them. As both names point to
  // one file, their answers can be expected to agree in content.
  static const bool done = [] {
    const auto root = nktest::TestInstall::Init().Root();
    std::filesystem::create_directories(root / "data");
    nktest::SmallTileset(root / "data" / "small.nkd");
    nktest::RegistryBuilder()
        .DataSource("small", root / "data" / "small.nkd")
        .DataSource("小城", root / "data" / "small.nkd")
        .Cache(root / "cache")
        .Apply();
    return true;
  }();
  (void)done;
}

std::u16string W(const std::string& utf8) {
  return NkStringUtils::FromUtf8(utf8);
}
// Under UTF-8 this gives back the same bytes; under GBK a CJK name gets other bytes, which is what
// the A exports then receive. ASCII names are the same in both pages.
std::string A(const std::string& utf8) {  // the ANSI form of a UTF-8 text
  return NkStringUtils::ToAnsi(NkStringUtils::FromUtf8(utf8));
}

// One answer reduced to values that can be compared after its memory is freed. The default text
// "NULL" keeps a NULL answer apart from an empty one, which gives an empty string; code stays 0
// when there is no error handle.
struct Answer {
  std::string bytes = "NULL";
  uint32_t length = 0;
  int code = 0;
  bool operator==(const Answer&) const = default;
};
// GoogleTest calls this to show a failed comparison. It prints sizes instead of the bytes, since
// an answer can be long or binary.
void PrintTo(const Answer& a, std::ostream* os) {
  *os << "{" << a.bytes.size() << " bytes, length " << a.length << ", code " << a.code << "}";
}
// Calls an export whose last two out-parameters are the length and the error handle, then takes
// its answer (the call must come first: argument order is unspecified).
#define ASK(call, length, error)                        \
  ([&] {                                                \
    char* bytes_ = (call);                              \
    const Answer answer_ = Take(bytes_, length, error); \
    error = 0; /* closed by Take */                     \
    return answer_;                                     \
  }())

// Copies the answer first and then releases both the bytes and the error handle, so callers must
// not use either afterwards. The copy goes by length and not up to a NUL, as binary answers may
// contain zero bytes. The code has to be read from the handle before nkCloseHandle.
Answer Take(char* bytes, uint32_t length, uint64_t error) {
  Answer a;
  if (bytes != nullptr) a.bytes.assign(bytes, length);
  a.length = length;
  a.code = error != 0 ? nktest::InspectHandle(error).code : 0;
  nkFreeMem(bytes);
  nkCloseHandle(error);
  return a;
}

// Adds the type and the MIME text to an answer. "none" means that no MIME object came back,
// "(null)" that there was one but it gave no text.
struct UrlAnswer {
  Answer answer;
  int type = -9;
  std::string mime = "none";
  bool operator==(const UrlAnswer&) const = default;
};
void PrintTo(const UrlAnswer& a, std::ostream* os) {
  PrintTo(a.answer, os);
  *os << " type " << a.type << " " << a.mime;
}
// Takes over everything a URL export hands out. The two MIME texts are separate allocations freed
// with nkFreeMem, while the MIME object is closed through its pointer value as a handle.
UrlAnswer TakeUrl(char* bytes, uint32_t length, int type, CNkObject* mime, uint64_t error) {
  UrlAnswer a;
  a.answer = Take(bytes, length, error);
  a.type = type;
  if (mime != nullptr) {
    char* text = nkGetMimeTypeA(mime);
    NkWChar* wide = nkGetMimeTypeW(mime);
    a.mime = text != nullptr ? text : "(null)";
    // Also fails when neither form gives a text: the wide side is then empty, while a.mime is
    // "(null)".
    EXPECT_EQ(NkStringUtils::ToUtf8(wide != nullptr ? wide : u""), a.mime);
    nkFreeMem(text);
    nkFreeMem(wide);
    nkCloseHandle(reinterpret_cast<uint64_t>(mime));
  }
  return a;
}

UrlAnswer UrlA(const char* ds, const char* url) {
  // Length and type start at values other than 0, so an export that leaves them untouched can be
  // told from one that writes 0. UrlW starts from the same values, which keeps the two forms
  // comparable.
  uint32_t length = 5;
  int type = -9;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  char* bytes = nkGetDataByURLExA(ds, url, &length, &type, &mime, &error);
  return TakeUrl(bytes, length, type, mime, error);
}
UrlAnswer UrlW(const NkWChar* ds, const NkWChar* url) {
  uint32_t length = 5;
  int type = -9;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  char* bytes = nkGetDataByURLExW(ds, url, &length, &type, &mime, &error);
  return TakeUrl(bytes, length, type, mime, error);
}

class TileAbi : public ::testing::Test {
 protected:
  void SetUp() override { Fixture(); }
};

TEST_F(TileAbi, UrlWFormsAnswerAsTheirAForms) {
  const struct {
    const char* ds;
    const char* url;
  } cases[] = {
      {"small", "/7_0_0.json"},         {"小城", "/7_12.json"},  {"small", "/images/brick.png"},
      {"small", "/7_5_150_ver1n.json"}, {"small", "/1__2.json"}, {"nosuch", "/7_0_0.json"},
      {"small", "/blk/7_box1.glb"},     {"small", "/中文.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ds) + " " + c.url);
    UrlA(A(c.ds).c_str(), A(c.url).c_str());  // opens the connection and fills the cache
    // Created after the warm-up call, so the connection and cache entries made by that call
    // already exist when the watch begins. It ends with the loop body, by which time TakeUrl has
    // released all the answers of this case.
    nktest::LiveObjectCheck objects;
    const UrlAnswer a = UrlA(A(c.ds).c_str(), A(c.url).c_str());
    const UrlAnswer w = UrlW(W(c.ds).c_str(), W(c.url).c_str());
    EXPECT_EQ(a, w);
    // The short forms answer the same without the type.
    uint32_t length = 0;
    CNkObject* mime = nullptr;
    uint64_t error = 0;
    // These forms have no type out-parameter, so a.type is passed through to make the comparison
    // cover the bytes, length, error code and MIME text only.
    char* bytes = nkGetDataByURLW(W(c.ds).c_str(), W(c.url).c_str(), &length, &mime, &error);
    EXPECT_EQ(TakeUrl(bytes, length, a.type, mime, error), a);
    bytes = nkGetDataByURLA(A(c.ds).c_str(), A(c.url).c_str(), &length, &mime, &error);
    EXPECT_EQ(TakeUrl(bytes, length, a.type, mime, error), a);
  }
}

TEST_F(TileAbi, UrlExportsRequiredPointersAndNullTexts) {
  uint32_t length = 9;
  int type = -9;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  EXPECT_EQ(nkGetDataByURLExA("small", "/7_0_0.json", nullptr, &type, &mime, &error), nullptr);
  EXPECT_EQ(nkGetDataByURLExA("small", "/7_0_0.json", &length, nullptr, &mime, &error), nullptr);
  EXPECT_EQ(nkGetDataByURLExA("small", "/7_0_0.json", &length, &type, nullptr, &error), nullptr);
  // A missing required pointer gives NULL and no error object, even though an error pointer was
  // passed. A NULL text, tested below, is different: it gives an error with code 6.
  EXPECT_EQ(error, 0u);
  // outError is optional.
  char* bytes = nkGetDataByURLExA("small", "/7_0_0.json", &length, &type, &mime, nullptr);
  EXPECT_NE(bytes, nullptr);
  // No error pointer was given to the call, so there is no handle to close and 0 is passed.
  EXPECT_EQ(TakeUrl(bytes, length, type, mime, 0).mime, "application/json");
  EXPECT_EQ(UrlW(nullptr, u"/7_0_0.json").answer.code, 6);
  EXPECT_EQ(UrlW(u"small", nullptr).answer.code, 6);
  EXPECT_EQ(nkGetMimeTypeA(nullptr), nullptr);
  EXPECT_EQ(nkGetMimeTypeW(nullptr), nullptr);
}

TEST_F(TileAbi, TileExportWFormsAnswerAsTheirAForms) {
  for (const char* ds : {"small", "小城", "nosuch"}) {
    SCOPED_TRACE(ds);
    const std::string a = A(ds);
    const std::u16string w = W(ds);
    // Each side has its own length and error variables because the two arguments of EXPECT_EQ may
    // be evaluated in either order. ASK sets the error back to 0 after closing it, so the
    // variables can be used again for the next pair.
    uint32_t la = 0, lw = 0;
    uint64_t ea = 0, ew = 0;
    EXPECT_EQ(ASK(nkGetTilesetDataByIdExA(a.c_str(), 7, 5, 150, 512, true, false, true, &la, &ea),
                  la, ea),
              ASK(nkGetTilesetDataByIdExW(w.c_str(), 7, 5, 150, 512, true, false, true, &lw, &ew),
                  lw, ew));
    // The short forms: glTF 2.0 with Draco, embedded, compiled.
    EXPECT_EQ(ASK(nkGetTilesetDataByIdA(a.c_str(), 7, 5, 150, &la, &ea), la, ea),
              ASK(nkGetTilesetDataByIdExA(a.c_str(), 7, 5, 150, 512, true, true, true, &lw, &ew),
                  lw, ew));
    // Ties the short W form to the short A form, which the check before has tied to the Ex form;
    // together they cover all three.
    EXPECT_EQ(ASK(nkGetTilesetDataByIdW(w.c_str(), 7, 5, 150, &la, &ea), la, ea),
              ASK(nkGetTilesetDataByIdA(a.c_str(), 7, 5, 150, &lw, &ew), lw, ew));

    // This extra out-parameter is not part of Answer and is compared on its own below. Both start
    // at 9, so a call that fails without writing it still leaves equal values.
    uint32_t sa = 9, sw = 9;
    EXPECT_EQ(ASK(nkGetTileDataExA(a.c_str(), 7, 5, 2, 3, 256, false, false, true, nullptr, &la,
                                   &sa, &ea),
                  la, ea),
              ASK(nkGetTileDataExW(w.c_str(), 7, 5, 2, 3, 256, false, false, true, nullptr, &lw,
                                   &sw, &ew),
                  lw, ew));
    EXPECT_EQ(sa, sw);
    // The shorter forms are called with NULL for the out-parameter that was just compared, so both
    // must accept its absence in the same way.
    EXPECT_EQ(
        ASK(nkGetTileDataA(a.c_str(), 7, 5, 2, 3, 256, false, false, nullptr, &la, nullptr, &ea),
            la, ea),
        ASK(nkGetTileDataW(w.c_str(), 7, 5, 2, 3, 256, false, false, nullptr, &lw, nullptr, &ew),
            lw, ew));
    EXPECT_EQ(ASK(nkGetTextureImageA(a.c_str(), "brick.png", &la, &ea), la, ea),
              ASK(nkGetTextureImageW(w.c_str(), u"brick.png", &lw, &ew), lw, ew));
    EXPECT_EQ(ASK(nkGetInstancedGltfA(a.c_str(), 7, "box1", 256, false, false, nullptr, &la, &ea),
                  la, ea),
              ASK(nkGetInstancedGltfW(w.c_str(), 7, u"box1", 256, false, false, nullptr, &lw, &ew),
                  lw, ew));
  }
}

// Without the length pointer a caller could not tell where the bytes end, so these exports answer
// NULL. As with the URL exports, no error object is made, and error must still be 0 after all four
// calls.
TEST_F(TileAbi, TileExportsRequireTheirLength) {
  uint64_t error = 0;
  EXPECT_EQ(nkGetTilesetDataByIdA("small", 7, 5, 150, nullptr, &error), nullptr);
  EXPECT_EQ(
      nkGetTileDataA("small", 7, 5, 2, 3, 256, false, false, nullptr, nullptr, nullptr, &error),
      nullptr);
  EXPECT_EQ(nkGetInstancedGltfA("small", 7, "box1", 256, false, false, nullptr, nullptr, &error),
            nullptr);
  EXPECT_EQ(nkGetTextureImageA("small", "brick.png", nullptr, &error), nullptr);
  EXPECT_EQ(error, 0u);
  // A NULL name in a W form reaches the A form as NULL.
  uint32_t length = 0;
  EXPECT_EQ(ASK(nkGetTextureImageW(u"small", nullptr, &length, &error), length, error).code, 6);
  EXPECT_EQ(
      ASK(nkGetInstancedGltfW(u"small", 7, nullptr, 256, false, false, nullptr, &length, &error),
          length, error)
          .code,
      6);
}

TEST_F(TileAbi, DracoTestAnswersWithAReasonOrTrue) {
  char msg[10];
  // Fills the buffer with a letter so that it holds no NUL beforehand: one found inside it was
  // written by the export. With 10 bytes, the reason can have at most 9 characters.
  std::memset(msg, 'x', sizeof msg);
  // Either result passes, since it depends on whether Draco can be loaded where the test runs; a
  // reason is looked at only on failure.
  if (!nkTestLoadDraco(msg, sizeof msg)) {
    EXPECT_LT(std::strlen(msg), sizeof msg);  // cut to fit with its NUL
  }
  // A NULL buffer of size 0 must be accepted and must not change the result.
  EXPECT_EQ(nkTestLoadDraco(nullptr, 0), nkTestLoadDraco(msg, sizeof msg));
}

}  // namespace
