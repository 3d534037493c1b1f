// Handles carried to other threads: several host threads ask the document of one tileset handle
// at once while others walk the same data source on their own connections, then the handles are
// closed on a thread that did not make them.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "HandleFixtures.h"
#include "TilesCoreTest.h"
#include "norka/NorkaTileset.h"

using namespace tilestest;

namespace {

uint64_t H(CNkObject* o) {
  return reinterpret_cast<uint64_t>(o);
}

struct Walk {
  CNkObject *sets = nullptr, *set = nullptr, *roots = nullptr, *root = nullptr;
  void Close() {
    for (CNkObject* h : {root, roots, set, sets}) nkCloseHandle(H(h));
  }
};
Walk WalkOf(const char* source) {
  Walk w;
  nkGetSetOfTilesetListA(source, &w.sets, nullptr);
  w.set = nkGetSetOfTileset(w.sets, 0);
  nkGetTilesetList(w.set, &w.roots, nullptr);
  w.root = nkGetTileset(w.roots, 0);
  return w;
}

TEST(HandleThreads, OneHandleManyThreads) {
  WriteHandleFixtures(nktest::TestInstall::Init().MakeFolder("threads"));
  Walk shared = WalkOf("small");
  ASSERT_NE(shared.root, nullptr);
  uint32_t len = 0;
  char* first = nkGetTilesetDataByHandle(shared.root, &len, nullptr);
  ASSERT_NE(first, nullptr);
  const std::string expected(first);
  nkFreeMem(first);

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        uint32_t n = 0;
        char* text = nkGetTilesetDataByHandle(shared.root, &n, nullptr);
        if (text == nullptr || expected != text || nkGetTilesetId(shared.root) != 1) ++wrong;
        nkFreeMem(text);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        Walk own = WalkOf(i % 2 ? "small" : "multi");
        if (own.root == nullptr || nkGetTilesetId(own.root) == 0xFFFFFFFFu) ++wrong;
        own.Close();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // Closed on another thread than the one whose connection the handles hold.
  std::thread([&] { shared.Close(); }).join();
}

}  // namespace
