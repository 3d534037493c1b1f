// What exists at load and what runs at unload: the descriptors of the library's own classes
// answer their names before any code runs, and clean-ups run newest first, also at process exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nkframe/ClassDescriptors.h"
#include "nkframe/Cleanups.h"

namespace {
// Read by a dynamic initialiser of this file: had the descriptors been dynamically initialised
// too, this could run first and see an empty descriptor.
const std::u16string g_nameAtLoad = nkframe::kCTilesetObjClass.GetName();

class CTilesetObj : public CNkObject {  // stands in for the handle class of the tile layer
  NK_DECLARE_FRAME_CLASS(CTilesetObj)
};
class CTilesetList : public CNkObject {
  NK_DECLARE_FRAME_CLASS(CTilesetList)
};

TEST(ClassDescriptors, NamesAndBasesFromLoadOn) {
  EXPECT_EQ(g_nameAtLoad, u"CTilesetObj");
  const struct {
    const CNkObjClass* cls;
    const char16_t* name;
  } rows[] = {
      {&nkframe::kCSetOfTilesetObjClass, u"CSetOfTilesetObj"},
      {&nkframe::kCSetOfTilesetListClass, u"CSetOfTilesetList"},
      {&nkframe::kCTilesetObjClass, u"CTilesetObj"},
      {&nkframe::kCTilesetListClass, u"CTilesetList"},
      {&nkframe::kCNkDbObjIdsClass, u"CNkDbObjIds"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(std::u16string(r.cls->GetName()), r.name);
    EXPECT_EQ(r.cls->GetBase(), &CNkObject::m_class);
    EXPECT_TRUE(r.cls->IsDerivedFrom(&CNkObject::m_class));
  }
  EXPECT_FALSE(nkframe::kCTilesetObjClass.IsDerivedFrom(&nkframe::kCTilesetListClass));
}

TEST(ClassDescriptors, KindTestsOfAClassThatTakesItsDescriptor) {
  CNkObject* obj = new CTilesetObj;
  EXPECT_EQ(obj->GetThisClass(), &nkframe::kCTilesetObjClass);
  EXPECT_EQ(nk_cast<CTilesetObj>(obj), obj);
  EXPECT_EQ(nk_cast<CTilesetList>(obj), nullptr);
  EXPECT_TRUE(obj->IsKindOf(&CNkObject::m_class));
  obj->Release();
}

std::vector<int> g_ran;
void First() {
  g_ran.push_back(1);
}
void Second() {
  g_ran.push_back(2);
}
void Third() {
  g_ran.push_back(3);
  nkframe::RegisterCleanup(&First);  // registered while the list runs: runs in this pass
}

TEST(Cleanups, RunNewestFirstAndOnce) {
  g_ran.clear();
  nkframe::RegisterCleanup(&First);
  nkframe::RegisterCleanup(&Second);
  nkframe::RegisterCleanup(nullptr);  // ignored
  nkframe::RegisterCleanup(&Third);
  nkframe::RunCleanups();
  EXPECT_EQ(g_ran, (std::vector<int>{3, 1, 2, 1}));
  nkframe::RunCleanups();
  EXPECT_EQ(g_ran.size(), 4u);
}

void SayA() {
  std::fputs("cleanup A\n", stderr);
}
void SayB() {
  std::fputs("cleanup B\n", stderr);
}
void SayC() {
  std::fputs("cleanup C\n", stderr);
}
void SayLate() {
  std::fputs("late\n", stderr);
}
struct AtExitWitness {  // destroyed after the clean-ups: its registration came first
  ~AtExitWitness() {
    nkframe::RegisterCleanup(&SayLate);  // after the unload ran: runs at once
    std::fputs("witness\n", stderr);
  }
};

TEST(CleanupsDeathTest, UnloadRunsThemInReverseOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static AtExitWitness witness;
        nkframe::RegisterCleanup(&SayA);
        nkframe::RegisterCleanup(&SayB);
        nkframe::RegisterCleanup(&SayC);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "cleanup C\ncleanup B\ncleanup A\nlate\nwitness\n");
}
}  // namespace
