// Parsed materials and techniques kept with the pooled connection between builds: a material's or
// technique's row changed by another process (the sqlite3 shell) between two builds on the same
// connection shows in the second body; a change that failed or was rolled back never does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RouterTestSupport.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkfcu/NkRef.h"
#include "nktiles/TileExports.h"

namespace nktiles {
namespace {

using nktest::HandleGuard;
using routertest::ErrorOf;
using routertest::Fixtures;
using routertest::TakeBytes;

// Level 1 is built every time and never cached, so each call runs a build.
std::string Body(int version) {
  Fixtures();
  uint32_t length = 0, simply = 0;
  HandleGuard error;
  char* bytes = GetTileDataEx("small", 7, 5, 150, 1, version, false, false, true, nullptr, &length,
                              &simply, error.Out());
  EXPECT_EQ(ErrorOf(error.Get()), "none");
  return TakeBytes(bytes, length);
}

// Runs the shell on the fixture's database; its exit status.
int Shell(const std::string& sql) {
  const std::string file = (Fixtures().data / "small.nkd").string();
  const std::string command = "sqlite3 -bail '" + file + "' \"" + sql + "\" 2>/dev/null";
  return std::system(command.c_str());
}

// Both definitions of material "wall" with the colour [c, c, c, 1] (c exact in binary).
std::string SetWallColour(const std::string& c) {
  const std::string rgba = "[" + c + "," + c + "," + c + ",1]";
  return "UPDATE S7_MATERIAL SET DEF = '{\\\"technique\\\":\\\"nk_colored\\\",\\\"values\\\":{"
         "\\\"diffuse\\\":" +
         rgba +
         "}}', DEF2 = '{\\\"extensions\\\":{\\\"KHR_techniques_webgl\\\":{\\\"technique\\\":"
         "\\\"nk_colored\\\",\\\"values\\\":{\\\"u_diffuse\\\":" +
         rgba + "}}}}' WHERE NAME = 'wall';";
}

bool Holds(const std::string& bytes, const std::string& text) {
  return bytes.find(text) != std::string::npos;
}

bool KeptOnThisConnection() {
  CNkRef<CNkThreadDBDataSource> c(
      CConnectionPool::CreateInstance(true)->GetConnection("small", nullptr));
  CNkRef<CNkDBDataSource> ds(c->DS());
  return ds->KeptObject("nktiles.materials") != nullptr;
}

TEST(KeptMaterials, ChangesOfAnotherProcessShowAndFailedOnesNever) {
  for (const int version : {256, 512}) {
    SCOPED_TRACE(version);
    const std::string first = Body(version);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Body(version), first);
    ASSERT_TRUE(KeptOnThisConnection());  // the second build was served from the kept values

    // A committed change of the material row.
    const std::string colour = version == 512 ? "0.25" : "0.375";
    const std::string rgba = "[" + colour + "," + colour + "," + colour + ",1]";
    ASSERT_EQ(Shell(SetWallColour(colour)), 0);
    const std::string changed = Body(version);
    EXPECT_TRUE(Holds(changed, rgba));
    EXPECT_NE(changed, first);

    // Rolled back, and failed half-way (the shell stops at the error without committing).
    ASSERT_EQ(Shell("BEGIN; " + SetWallColour("0.5") + " ROLLBACK;"), 0);
    EXPECT_NE(
        Shell("BEGIN; " + SetWallColour("0.625") + " INSERT INTO NO_SUCH VALUES (1); COMMIT;"), 0);
    EXPECT_EQ(Body(version), changed);

    // A committed change of the technique row: its fragment shader text is in the body.
    const std::string probe = "// probe " + std::to_string(version);
    ASSERT_EQ(Shell("UPDATE NK_TECHNIQUE SET GLSL_FS = GLSL_FS || '" + probe +
                    "' WHERE NAME = 'nk_colored';"),
              0);
    const std::string shader = Body(version);
    EXPECT_TRUE(Holds(shader, probe));
    EXPECT_TRUE(Holds(shader, rgba));
  }
}

}  // namespace
}  // namespace nktiles
