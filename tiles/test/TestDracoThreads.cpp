// Draco from many threads at once: concurrent first callers share one load of the module, and
// concurrent compressions read and refresh the kept settings without a lock.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BodyTestKit.h"
#include "draco/DracoCompression.h"
#include "nkcore/testkit/GltfModelBuilder.h"

namespace {

const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

TEST(DracoThreads, FirstLoadAndCompressionsRace) {
  constexpr int kThreads = 8;
  std::vector<NkMeshDracoEncodeExFn> seen(kThreads, nullptr);
  std::vector<int> compressed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      seen[static_cast<size_t>(t)] = nktiles::LoadDracoEncoder(nullptr, 0);
      for (int round = 0; round < 3; ++round) {
        CNkRef<CNkGeoModel> model(nktest::GltfModelBuilder()
                                      .Box("m", "wall", {1, 2, 3}, {0, 0, 0})
                                      .Node("n", {"m"})
                                      .Model());
        if (round == 1) {
          uint32_t v[4];
          nktiles::ReadDracoSettings(&v[0], &v[1], &v[2], &v[3], 1);  // a refresh meanwhile
        }
        nktiles::DracoCompressModel(model.share(), nullptr, nullptr);
        if (model->Meshes()->Item(0)->Item(0)->DracoBufferView() != nullptr)
          ++compressed[static_cast<size_t>(t)];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(seen[static_cast<size_t>(t)], nullptr) << t;  // no caller saw a half-done load
    EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
    EXPECT_EQ(compressed[static_cast<size_t>(t)], 3) << t;
  }
}

}  // namespace
