// What runs at unload: clean-ups run newest first, also at process exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nkframe/Cleanups.h"

namespace {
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
