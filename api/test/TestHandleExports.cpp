// The handle exports through the library's C interface: handles keep what they were made from
// until nkCloseHandle, closing in any order leaves nothing alive, NULL and foreign handles are
// harmless, error handles come back, and every W form answers what its A form does.
#include <algorithm>
#include <array>
#include <cstring>

#include "HandleFixtures.h"
#include "TilesCoreTest.h"
#include "norka/NorkaTileset.h"

using namespace tilestest;

namespace {

uint64_t H(CNkObject* o) {
  return reinterpret_cast<uint64_t>(o);
}

class HandleExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteHandleFixtures(nktest::TestInstall::Init().MakeFolder("exports"));
  }
};

// The four handles of the one root of "small".
struct Walk {
  CNkObject* sets = nullptr;
  CNkObject* set = nullptr;
  CNkObject* roots = nullptr;
  CNkObject* root = nullptr;
};
Walk WalkSmall() {
  Walk w;
  NkErrorHandle err = 0;
  EXPECT_EQ(nkGetSetOfTilesetListA("small", &w.sets, &err), 1u) << ErrorOf(err);
  w.set = nkGetSetOfTileset(w.sets, 0);
  EXPECT_EQ(nkGetTilesetList(w.set, &w.roots, &err), 1u) << ErrorOf(err);
  w.root = nkGetTileset(w.roots, 0);
  EXPECT_NE(w.root, nullptr);
  return w;
}

bool DocumentOf(CNkObject* root) {
  uint32_t len = 0;
  NkErrorHandle err = 0;
  char* text = nkGetTilesetDataByHandle(root, &len, &err);
  bool ok = text != nullptr && len == std::strlen(text) + 1 && err == 0;
  nkFreeMem(text);
  nkCloseHandle(err);
  return ok;
}

TEST_F(HandleExports, ClosingInAnyOrderLeavesNothing) {
  // Opens the connection, fills the per-thread set buffer and the dataset's cached tables once,
  // outside the counts.
  Walk warm = WalkSmall();
  EXPECT_TRUE(DocumentOf(warm.root));
  for (CNkObject* h : {warm.root, warm.roots, warm.set, warm.sets}) nkCloseHandle(H(h));
  std::array<int, 4> order{0, 1, 2, 3};
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    nktest::LiveObjectCheck live;
    Walk w = WalkSmall();
    const std::array<CNkObject*, 4> handles{w.sets, w.set, w.roots, w.root};
    EXPECT_TRUE(DocumentOf(w.root));
    for (int i : order) nkCloseHandle(H(handles[static_cast<size_t>(i)]));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(HandleExports, HandlesHoldTheirReferencesUntilClosed) {
  Walk w = WalkSmall();
  // The lists go first; their items keep their own references.
  nkCloseHandle(H(w.sets));
  nkCloseHandle(H(w.roots));
  uint32_t id = 0;
  char type[33] = "", typeName[65] = "";
  nkGetSetOfTilesetInfoA(w.set, &id, type, typeName);
  EXPECT_EQ(id, 7u);
  EXPECT_STREQ(type, "CITY");
  nkCloseHandle(H(w.set));
  // The data source leaves the registry: the handle still holds connection, set and tile.
  const auto dir = nktest::TestInstall::Init().Root() / "exports";
  nktest::RegistryBuilder().DataSource("multi", dir / "multi.nkd").Apply();
  CNkObject* none = nullptr;
  NkErrorHandle err = 0;
  EXPECT_EQ(nkGetSetOfTilesetListA("small", &none, &err), 0u);
  EXPECT_EQ(nkGetErrorCode(err), 2);
  nkCloseHandle(err);
  EXPECT_EQ(nkGetTilesetId(w.root), 1u);
  EXPECT_EQ(nkGetTilesetGeoClassId(w.root), 5u);
  EXPECT_TRUE(DocumentOf(w.root));
  EXPECT_TRUE(DocumentOf(w.root));  // asking twice does not use up the handle's tile
  nkCloseHandle(H(w.root));
  WriteHandleFixtures(dir);
}

TEST_F(HandleExports, NullAndForeignHandles) {
  CNkObject* const kAllOnes = reinterpret_cast<CNkObject*>(~uintptr_t{0});
  Walk w = WalkSmall();
  // A list that is no tileset list answers the all-ones value, which every export and
  // nkCloseHandle take as no handle.
  CNkObject* wrong = nkGetTileset(w.sets, 0);
  EXPECT_EQ(wrong, kAllOnes);
  nkCloseHandle(H(wrong));
  for (CNkObject* bad : {static_cast<CNkObject*>(nullptr), kAllOnes}) {
    EXPECT_EQ(nkGetSetOfTileset(bad, 0), nullptr);
    EXPECT_EQ(nkGetTileset(bad, 0), kAllOnes);
    EXPECT_EQ(nkGetTilesetId(bad), 0xFFFFFFFFu);
    EXPECT_EQ(nkGetTilesetGeoClassId(bad), 0xFFFFFFFFu);
    uint32_t len = 3;
    EXPECT_EQ(nkGetTilesetDataByHandle(bad, &len, nullptr), nullptr);
    EXPECT_EQ(len, 0u);
    uint32_t id = 5;
    nkGetSetOfTilesetInfoA(bad, &id, nullptr, nullptr);
    nkGetSetOfTilesetInfoW(bad, &id, nullptr, nullptr);
    EXPECT_EQ(id, 5u);
    CNkObject* list = nullptr;
    NkErrorHandle err = 0;
    EXPECT_EQ(nkGetTilesetList(bad, &list, &err), 0u);
    EXPECT_EQ(nkGetErrorCode(err), 6);
    nkCloseHandle(err);
    EXPECT_EQ(list, nullptr);
  }
  // The required pointers: no list slot, no length.
  EXPECT_EQ(nkGetSetOfTilesetListA("small", nullptr, nullptr), 0u);
  EXPECT_EQ(nkGetSetOfTilesetListW(u"small", nullptr, nullptr), 0u);
  EXPECT_EQ(nkGetTilesetList(w.set, nullptr, nullptr), 0u);
  EXPECT_EQ(nkGetTilesetDataByHandle(w.root, nullptr, nullptr), nullptr);
  // Every optional out-pointer may be NULL.
  EXPECT_TRUE(nkGetConnectionInfo(0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_GE(nkGetConnectionCount(), 1);
  EXPECT_TRUE(nkReloadDataSources());
  for (CNkObject* h : {w.root, w.roots, w.set, w.sets}) nkCloseHandle(H(h));
}

TEST_F(HandleExports, ErrorHandles) {
  CNkObject* list = nullptr;
  NkErrorHandle err = 0;
  EXPECT_EQ(nkGetSetOfTilesetListA("nosuch", &list, &err), 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(nkGetErrorCode(err), 2);
  NkWChar* text = nkGetErrorW(err);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::u16string(text).find(u"nosuch"), std::u16string::npos);
  nkFreeMem(text);
  nkCloseHandle(err);
  // The error pointer is optional.
  EXPECT_EQ(nkGetSetOfTilesetListA("nosuch", &list, nullptr), 0u);
}

std::u16string W(const std::string& utf8) {
  return NkStringUtils::FromUtf8(utf8);
}

// W forms against expected answers, so the test holds under either ANSI code page; CJK names
// and texts pass through the narrowing.
TEST_F(HandleExports, WFormsAnswerAsTheirAForms) {
  const std::u16string cjk = W(kCjkName);
  CNkObject* sets = nullptr;
  NkErrorHandle err = 0;
  ASSERT_EQ(nkGetSetOfTilesetListW(cjk.c_str(), &sets, &err), 1u) << ErrorOf(err);
  CNkObject* set = nkGetSetOfTileset(sets, 0);
  uint32_t idW = 0, idA = 0;
  NkWChar typeW[33], typeNameW[65];
  char typeA[33], typeNameA[65];
  nkGetSetOfTilesetInfoW(set, &idW, typeW, typeNameW);
  nkGetSetOfTilesetInfoA(set, &idA, typeA, typeNameA);
  EXPECT_EQ(idW, 7u);
  EXPECT_EQ(idA, 7u);
  EXPECT_EQ(std::u16string(typeW), u"CITY");
  EXPECT_EQ(std::u16string(typeNameW), u"小城");
  EXPECT_EQ(std::string(typeNameA), NkStringUtils::ToAnsi(u"小城"));  // the ANSI code page's
  nkCloseHandle(H(set));
  nkCloseHandle(H(sets));
  EXPECT_EQ(nkGetSetOfTilesetListW(u"nosuch", &sets, &err), 0u);
  EXPECT_EQ(nkGetErrorCode(err), 2);
  nkCloseHandle(err);
  err = 0;  // the slot holds 0 or a live handle, which a failing call would close first
  EXPECT_EQ(nkGetSetOfTilesetListW(nullptr, &sets, &err), 0u);
  EXPECT_EQ(nkGetErrorCode(err), 6);
  nkCloseHandle(err);

  uint32_t lenW = 0;
  Answer<char> listW(nkGetTilesetURIListW(cjk.c_str(), u"图层/", &lenW));
  ASSERT_TRUE(listW);
  EXPECT_EQ(lenW, std::strlen(listW.get()) + 1);
  EXPECT_EQ(Parse(listW.get())["layers"][0]["uri"], "图层/7_5_0.json");
  uint32_t lenA = 0;
  Answer<char> listA(nkGetTilesetURIListA("small", nullptr, &lenA));
  Answer<char> listWNull(nkGetTilesetURIListW(u"small", nullptr, &lenW));
  ASSERT_TRUE(listA && listWNull);
  EXPECT_STREQ(listA.get(), listWNull.get());
  Answer<char> missing(nkGetTilesetURIListW(u"nosuch", nullptr, &lenW));
  EXPECT_EQ(Parse(missing.get())["Error"]["ErrorCode"], 2);

  EXPECT_EQ(nkGetGeoClassIdByTypeW(cjk.c_str(), u"BUILDING"), 5u);
  EXPECT_EQ(nkGetGeoClassIdByTypeA("small", "TREE"), 6u);
  EXPECT_EQ(nkGetGeoClassIdByTypeW(cjk.c_str(), nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(nkGetGeoClassIdByTypeW(nullptr, u"BUILDING"), 0xFFFFFFFFu);
  Answer<NkWChar> typeById(nkGetGeoClassTypeByIdW(cjk.c_str(), 6));
  ASSERT_TRUE(typeById);
  EXPECT_EQ(std::u16string(typeById.get()), u"TREE");
  Answer<char> typeByIdA(nkGetGeoClassTypeByIdA("small", 6));
  ASSERT_TRUE(typeByIdA);
  EXPECT_STREQ(typeByIdA.get(), "TREE");
  EXPECT_EQ(nkGetGeoClassTypeByIdW(cjk.c_str(), 99), nullptr);
  EXPECT_EQ(nkGetGeoClassTypeByIdW(u"nosuch", 6), nullptr);
}

}  // namespace
