// The process ends while statistics jobs run (a host shutting down): the exit stops and joins
// the workers before anything they read is gone. Each run is a fresh probe process that starts
// the jobs through the library's exports and returns from main at a different point of the walk;
// under the sanitizers a use after free fails the run. Many small classes keep the workers in
// the job table and its lock, which the exit tears down, most of the time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkos/NkOsProcess.h"

namespace {
constexpr int kClasses = 150, kObjects = 20, kSources = 3;

void ManySmallClasses(const std::filesystem::path& file) {
  nktest::ModelDbBuilder b(file);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1).DefaultTechniques();
  b.Set(1, "S", "s");
  const auto box = nktest::GltfModelBuilder().Box("box", "wall", {1, 1, 1}, {0, 0, 0}).Blob();
  int32_t obj = 1;
  for (int cls = 1; cls <= kClasses; ++cls) {
    b.Class(cls, "C" + std::to_string(cls), "c", 1);
    nktest::TileSpec tile{cls};
    tile.geoClass = cls;
    tile.bv = R"({"region":[2.09,0.52,2.1,0.53,0,10]})";
    b.Tile(1, tile);
    for (int i = 0; i < kObjects; ++i, ++obj) {
      nktest::ObjectSpec o{obj, "O" + std::to_string(obj), "", cls};
      o.model = box;
      b.Object(cls, o);
    }
  }
  b.Write();
}

TEST(TilesetInfoExit, ExitWhileJobsRunIsClean) {
  const auto root = nktest::TestInstall::Init().Root();
  ManySmallClasses(root / "many.nkd");
  nktest::RegistryBuilder registry;
  std::vector<std::string> args{""};
  for (int i = 1; i <= kSources; ++i) {
    registry.DataSource("many" + std::to_string(i), root / "many.nkd");
    args.push_back("many" + std::to_string(i));
  }
  registry.Apply();
  // Progress to wait for before the exit: 0 leaves while the first worker opens its connection.
  for (const int progress : {0, 1, 2, 3, 5, 0, 1, 8, 13, 20}) {
    SCOPED_TRACE("exit at progress " + std::to_string(progress));
    args[0] = std::to_string(progress);
    int code = -1;
    ASSERT_TRUE(nkos::RunAndWait({NK_EXIT_PROBE, args, ""}, 300000, &code));
    EXPECT_EQ(code, 0) << "4: the job ended before the exit; a larger database is needed";
  }
}
}  // namespace
