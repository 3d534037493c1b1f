// Depot folders by name: the plain lookup sees a depot added to the registry's file only after a
// reload; the resolution reloads once on a miss and then finds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkframe/DepotResolution.h"

namespace {
namespace fs = std::filesystem;

std::string U8(const NkWChar* text) {
  return text ? nktest::U8(text) : "NULL";
}

TEST(DepotResolution, OneReloadOnAMiss) {
  const fs::path main = nktest::Folder("main");
  nktest::RegistryBuilder().Depot("Main", main).Apply();
  EXPECT_EQ(U8(nkframe::LookUpDepotPath(u"mAIN")), main.string() + "/");
  EXPECT_EQ(U8(nkframe::ResolveDepotPath(u"Main")), main.string() + "/");
  EXPECT_EQ(U8(nkframe::ResolveDepotPath(nullptr)), "NULL");
  EXPECT_EQ(U8(nkframe::LookUpDepotPath(nullptr)), "NULL");

  // Written behind the registry's back: a new file, no reload.
  const fs::path late = nktest::Folder("late");
  nktest::RegistryBuilder registry;
  registry.Depot("Main", main).Depot("Late", late);
  const fs::path file = nktest::TestInstall::Init().Root() / "NorkaCore.json";
  fs::remove(file);
  std::ofstream(file) << registry.Text();
  EXPECT_EQ(U8(nkframe::LookUpDepotPath(u"Late")), "NULL");
  EXPECT_EQ(U8(nkframe::ResolveDepotPath(u"Late")), late.string() + "/");
  EXPECT_EQ(U8(nkframe::LookUpDepotPath(u"Late")), late.string() + "/");
  EXPECT_EQ(U8(nkframe::ResolveDepotPath(u"Nope")), "NULL");
}

}  // namespace
