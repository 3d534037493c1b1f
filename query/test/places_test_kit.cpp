// The shared pieces of the place-search and scheme tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "PlacesTestKit.h"
#include "RaZuzORApi.h"
#include "nkcore/process.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkos/NkOsModule.h"

namespace placetest {
namespace {
// Prepares an install with a registered depot and gives each test its own folder in it.
// InitInstall comes first, as it creates the depot root and registers it; NewFolder then returns a
// name that QueryFolder turns into a path for the files a test writes. This counter keeps folder
// names apart within the process.
std::atomic<int> g_next{0};
}  // namespace

std::filesystem::path InstallRoot() {
  return nktest::TestInstall::Init().Root();
}

std::filesystem::path DepotRoot() {
  return InstallRoot() / "depot";
}

// The module's folder is found from the address of a function in the loaded core library. An
// existing link is kept, so repeated calls do no harm.
void LinkModule() {
  const std::filesystem::path link = InstallRoot() / kRaZuzORModuleName;
  if (std::filesystem::exists(link)) return;
  // The module is built into the build's install folder, beside libNorkaCore.so.
  const std::string bin = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&nkGetInstallPath));
  std::filesystem::create_symlink(bin + kRaZuzORModuleName, link);
}

void InitInstall(bool withModule) {
  std::filesystem::create_directories(DepotRoot());
  nktest::RegistryBuilder().Depot(kDepot, DepotRoot()).Apply();
  if (withModule) LinkModule();
}

// Slashes from parameterised tests would create nested folders, so they become underscores: suite
// Places, test Find/0, third call gives Places_Find_0_3. Outside a test the name starts with x.
// Whatever an earlier run left under the name is deleted.
std::string NewFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
  for (auto& c : name)
    if (c == '/') c = '_';
  name += "_" + std::to_string(++g_next);
  std::filesystem::remove_all(DepotRoot() / name);
  std::filesystem::create_directories(DepotRoot() / name / "query");
  return name;
}

std::filesystem::path QueryFolder(const std::string& folder) {
  return DepotRoot() / folder / "query";
}

// The parent folder must exist, as opening the stream does not create it; the failure is thrown.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string DefaultProcs() {
  return R"({"CS":"CGCS2000","CL":"117:30","FE":500000,"FN":0})";
}

// The connection goes through dump, which adds the quotes and doubles the backslash. fieldInfo and
// procs are inserted as they are and must already be JSON; empty procs means the default.
std::string DatabaseSource(const std::string& fieldInfo, const std::string& procs) {
  const nlohmann::json conn =
      "DRIVER=" + nktest::PlacesOdbcFixture::DriverPath() + ";Database=<workingDir>\\places.db";
  return R"({"type":"Database","connection":)" + conn.dump() +
         R"(,"tablename":"places","fieldinfo":)" + fieldInfo + R"(,"procs":)" +
         (procs.empty() ? DefaultProcs() : procs) + "}";
}

// Returns standard output only. If the command cannot be started the result is empty, and the exit
// status is not passed on.
std::string Run(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buf[1024];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

}  // namespace placetest
