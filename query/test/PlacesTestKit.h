// What the place-search and scheme tests share: the install folder (with or without the database
// module linked in), one registered depot whose folders the tests fill, and small file helpers.
#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "nkcore/testkit/PlacesOdbcFixture.h"

namespace placetest {

inline constexpr char kDepot[] = "placedepot";

// Registers the depot; links libRaZuzOR.so into the install folder when withModule is set.
// Call once, before any test (a global test environment does it).
void InitInstall(bool withModule);
std::filesystem::path InstallRoot();
std::filesystem::path DepotRoot();
// Links the module into the install folder now (for the test of a module that arrives later).
void LinkModule();

// A fresh folder of the depot for the running test; answers its name (the `folder` argument).
std::string NewFolder();
// <depot>/<folder>/query/
std::filesystem::path QueryFolder(const std::string& folder);
void WriteText(const std::filesystem::path& file, const std::string& text);
// A "Database" source over the places fixture in the folder's query folder, by "<workingDir>\".
std::string DatabaseSource(const std::string& fieldInfo, const std::string& procs = "");
// The projection parameters used where any will do.
std::string DefaultProcs();
// The output of a shell command (for the reference tools).
std::string Run(const std::string& command);

class InstallEnvironment : public ::testing::Environment {
 public:
  explicit InstallEnvironment(bool withModule) : m_withModule(withModule) {}
  void SetUp() override { InitInstall(m_withModule); }

 private:
  bool m_withModule;
};

}  // namespace placetest
