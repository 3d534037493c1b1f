// A process whose install folder has no libNorkaDraco.so: the load fails once and for good,
// its reason reaches the caller cut to the buffer, and models stay uncompressed.
#include <gtest/gtest.h>

#include "BodyTestKit.h"
#include "draco/DracoCompression.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkos/NkOsModule.h"

namespace {

const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(false));

TEST(DracoMissing, LoadFailsWithItsReasonAndStaysFailed) {
  const std::string expect =
      "Error(0x7E), Load " + bodytest::InstallRoot().string() + "/libNorkaDraco.so failed";
  char msg[512] = "x";
  EXPECT_FALSE(nktiles::TestLoadDraco(msg, sizeof msg));
  EXPECT_EQ(std::string(msg), expect);
  char small[10];
  std::memset(small, '#', sizeof small);
  EXPECT_FALSE(nktiles::TestLoadDraco(small, sizeof small));
  EXPECT_EQ(std::string(small), expect.substr(0, 9));
  char untouched[4] = "abc";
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

}  // namespace
