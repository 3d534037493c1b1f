// Deleting objects seen from the web client: the tile that held them is built again (its stamp
// changed, so the cached body misses), the new body no longer carries them, and once a tile is
// left empty its parent's document stops pointing at it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "deletion/ObjectDeletion.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nktest/Answers.h"
#include "nktest/Handles.h"
#include "router/UrlRouter.h"

namespace {
// One data source of its own per process: the tile cache reads the registry's cache path once.
const char* DataSource() {
  static const bool ready = [] {
    const std::filesystem::path root = nktest::TestInstall::Init().Root();
    std::filesystem::create_directories(root / "data");
    nktest::SmallTileset(root / "data" / "del.nkd");
    nktest::RegistryBuilder()
        .DataSource("del", root / "data" / "del.nkd")
        .Cache(root / "cache")
        .Apply();
    return true;
  }();
  (void)ready;
  return "del";
}

std::string Fetch(const char* url) {
  uint32_t length = 0;
  int type = 0;
  CNkObject* mime = nullptr;
  nktest::HandleGuard error;
  char* bytes = nktiles::GetDataByURLEx(DataSource(), url, &length, &type, &mime, error.Out());
  nkCloseHandle(mime);
  EXPECT_NE(bytes, nullptr) << url;
  std::string out = bytes != nullptr ? std::string(bytes, length) : std::string();
  nkFreeMem(bytes);
  return out;
}

int DeleteObjects(const nktiles::ObjectIdMultimap& objects) {
  nktest::Answer a = nktest::TakeAnswer(nktiles::DeleteObjsInDB(DataSource(), &objects));
  return nktest::ErrorCodeOf(a);
}

bool Holds(const std::string& bytes, const std::string& text) {
  return bytes.find(text) != std::string::npos;
}
}  // namespace

// Tile 150 of the fixture holds buildings B3 (id 3) and B4 (id 4) of class 5; its parent is tile 2.
TEST(DeletionThroughRouter, RebuildsTheTileAndPrunesItsParentsDocument) {
  const char* body = "/7_5_150.b3dm";
  const char* parent = "/7_5_2.json";
  const std::string before = Fetch(body);
  ASSERT_TRUE(Holds(before, "B3") && Holds(before, "B4"));
  EXPECT_EQ(Fetch(body), before);  // the second request is the cached body
  ASSERT_TRUE(Holds(Fetch(parent), "7_5_150"));

  ASSERT_EQ(DeleteObjects({{5, 4}}), 0);
  const std::string after = Fetch(body);
  EXPECT_NE(after, before);  // a new stamp: the cached body is not served again
  EXPECT_TRUE(Holds(after, "B3"));
  EXPECT_FALSE(Holds(after, "B4"));
  EXPECT_TRUE(Holds(Fetch(parent), "7_5_150"));

  ASSERT_EQ(DeleteObjects({{5, 3}}), 0);
  EXPECT_FALSE(Holds(Fetch(parent), "7_5_150"));  // the emptied tile is gone from the document
}
