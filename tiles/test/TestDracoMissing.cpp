// A process whose install folder has no libNorkaDraco.so: the load fails once and for good,
// its reason reaches the caller cut to the buffer, and models stay uncompressed.
#include <gtest/gtest.h>

#include "BodyTestKit.h"
#include "b3dm/B3dmBody.h"
#include "direct/DirectGlb.h"
#include "draco/DracoCompression.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkos/NkOsModule.h"

namespace {

// The outcome of the first load is kept for the whole process, which is why these tests need an
// install folder set up without the module. The first test makes the load fail, then copies the
// module in and checks that nothing changes. The second builds one tile with the Draco flag off
// and on and compares the bodies; when it runs after the first, it relies on the remembered
// failure, because the module is in the folder by then.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(false));

TEST(DracoMissing, LoadFailsWithItsReasonAndStaysFailed) {
  const std::string expect =
      "Error(0x7E), Load " + bodytest::InstallRoot().string() + "/libNorkaDraco.so failed";
  char msg[512] = "x";
  EXPECT_FALSE(nktiles::TestLoadDraco(msg, sizeof msg));
  EXPECT_EQ(std::string(msg), expect);
  char small[10];
  // No terminator is left in the buffer, so the callee has to write one: nine characters,
  // "Error(0x7", plus the null fill the ten bytes.
  std::memset(small, '#', sizeof small);
  EXPECT_FALSE(nktiles::TestLoadDraco(small, sizeof small));
  EXPECT_EQ(std::string(small), expect.substr(0, 9));
  char untouched[4] = "abc";
  // With size 0 not even a terminator may be written.
  EXPECT_EQ(nktiles::LoadDracoEncoder(untouched, 0), nullptr);
  EXPECT_STREQ(untouched, "abc");

  // The module arriving later changes nothing until the process restarts.
  const std::string bin = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&nkGetInstallPath));
  std::filesystem::copy_file(bin + "libNorkaDraco.so", bodytest::InstallRoot() / "libNorkaDraco.so",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(nktiles::TestLoadDraco(msg, sizeof msg));

  CNkRef<CNkGeoModel> model(
      nktest::GltfModelBuilder().Box("m", "wall", {1, 1, 1}, {0, 0, 0}).Node("n", {"m"}).Model());
  nktiles::DracoCompressModel(model.share(), nullptr, nullptr);
  EXPECT_EQ(model->Meshes()->Item(0)->Item(0)->DracoBufferView(), nullptr);
}

// Without the module a Draco body is the plain one, and it still takes the direct path.
TEST(DracoMissing, ADracoTileIsThePlainBody) {
  const std::vector<uint8_t> house = nktest::GltfModelBuilder()
                                         .Box("h", "Wall", {10, 10, 10}, {0, 0, 5}, true, false)
                                         .Node("n", {"h"})
                                         .Blob(1);
  const bodytest::SmallDb db = bodytest::MakeSmallDb("draco_missing_tile", {house, house});
  CNkRef<CNkDataset> dataset = bodytest::OpenDataset("draco_missing_tile", db.file);
  CNkRef<CNkSetOfTileset> set = bodytest::OpenSet(dataset.get(), 1);
  ASSERT_TRUE(set);
  CNkRef<CNkTile> tile = bodytest::OpenTile(set.get(), 1);
  ASSERT_TRUE(tile);
  std::vector<uint8_t> bodies[2];
  uint64_t direct[2] = {};
  for (int draco = 0; draco < 2; ++draco) {
    // The counter runs on across builds, so each build is measured as a difference.
    const uint64_t before = nktiles::DirectGlbCount();
    uint32_t len = 0;
    NkErrorHandle err = 0;
    uint8_t* body =
        nktiles::BuildB3dmTile(tile.share(), 3, 512, draco == 1, true, true, nullptr, &len, &err);
    // Closed before the assertion, which returns from the test on failure and would leave the
    // handle open.
    NkErrorUtils::CloseError(err);
    ASSERT_NE(body, nullptr);
    // The caller owns the returned body, so it is copied before being freed.
    bodies[draco].assign(body, body + len);
    nkFreeMem(body);
    direct[draco] = nktiles::DirectGlbCount() - before;
  }
  EXPECT_EQ(bodies[1], bodies[0]);
  EXPECT_EQ(direct[0], 1u);
  EXPECT_EQ(direct[1], 1u);
}

}  // namespace
