// The first start of a process: the install folder from NORKA_HOME or the library's folder, the
// registry file created with its secrets (mode 0600), processes starting at once keeping one
// key, a folder that cannot be written, a file that does not parse. Every case runs in a forked
// child: the install folder and the registry are fixed once per process, and this test process
// never touches the core itself.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "nkcore/datasources.h"
#include "nkcore/process.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string KeyOfThisProcess() {
  uint8_t key[64];
  const int n = CNkDataSources::GetInstance()->GetSigningKey(key, sizeof key);
  return n > 0 && n <= 64 ? std::string(reinterpret_cast<char*>(key), static_cast<size_t>(n))
                          : std::string();
}

std::string InstallPath() {
  return NkStringUtils::ToUtf8(nkGetInstallPath());
}

}  // namespace

TEST(FirstStart, InstallPathFromNorkaHome) {
  nktest::TempFolder tmp;
  fs::create_directories(tmp / "work/rel/dir");
  struct {
    const char* home;  // nullptr: unset
    std::string expect;
  } cases[] = {
      {"rel/dir", (tmp / "work/rel/dir").string() + "/"},  // relative to the working folder
      {"rel/dir///", (tmp / "work/rel/dir").string() + "/"},
      {"./rel/../rel/dir", (tmp / "work/rel/dir").string() + "/"},
      {"/opt/norka", "/opt/norka/"},
      {nullptr, fs::canonical("/proc/self/exe").parent_path().string() +
                    "/"},  // libNorkaCore.so lies beside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(unset)");
    const std::string expect = c.expect;
    const char* home = c.home;
    const fs::path work = tmp / "work";
    EXPECT_EQ(nktest::ForkAndRun([&]() {
                fs::current_path(work);
                if (home)
                  ::setenv("NORKA_HOME", home, 1);
                else
                  ::unsetenv("NORKA_HOME");
                const NkWChar* first = nkGetInstallPath();
                if (first != nkGetInstallPath()) return 2;  // one static text
                return InstallPath() == expect ? 0 : 1;
              }),
              0)
        << expect;
  }
}

TEST(FirstStart, CreatesTheRegistryWithItsSecrets) {
  nktest::TempFolder home;
  EXPECT_EQ(nktest::ForkAndRun([&]() {
              ::setenv("NORKA_HOME", home.Path().c_str(), 1);
              const std::string key = KeyOfThisProcess();
              const fs::path file = home / "NorkaCore.json";
              if (!fs::exists(file)) return 1;
              struct stat st {};
              if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 0777) != 0600) return 2;
              nlohmann::json tree = nlohmann::json::parse(ReadFile(file));
              const std::string written = tree["security"]["jwtKey"].get<std::string>();
              if (written != key || key.size() != 24) return 3;
              for (char c : key)
                if (!std::isalnum(static_cast<unsigned char>(c))) return 4;
              if (tree["security"]["hintSalt"].get<std::string>().size() != 24)
                return 5;  // base64 of 16 bytes
              if (!CNkDataSources::GetInstance()->Reload() || KeyOfThisProcess() != key) return 6;
              return 0;
            }),
            0);
}

TEST(FirstStart, ProcessesStartingAtOnceKeepOneKey) {
  nktest::TempFolder home;
  auto child = [&](int id) {
    return [&, id](nktest::ChildProcess& self) {
      ::setenv("NORKA_HOME", home.Path().c_str(), 1);
      self.ReceiveFromParent(10000);
      std::ofstream(home / ("key-" + std::to_string(id))) << KeyOfThisProcess();
      return 0;
    };
  };
  {
    nktest::ChildProcess a(child(1)), b(child(2)), c(child(3));
    a.SendToChild('g');
    b.SendToChild('g');
    c.SendToChild('g');
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_EQ(c.Wait(), 0);
  }
  nlohmann::json tree = nlohmann::json::parse(ReadFile(home / "NorkaCore.json"));
  const std::string key = tree["security"]["jwtKey"].get<std::string>();
  EXPECT_EQ(ReadFile(home / "key-1"), key);
  EXPECT_EQ(ReadFile(home / "key-2"), key);
  EXPECT_EQ(ReadFile(home / "key-3"), key);
}

TEST(FirstStart, UnparsableFileIsLeftAlone) {
  nktest::TempFolder home;
  const std::string broken = "{\"depots\": [ {\"name\": \"d\", ";
  std::ofstream(home / "NorkaCore.json") << broken;
  EXPECT_EQ(nktest::ForkAndRun([&]() {
              ::setenv("NORKA_HOME", home.Path().c_str(), 1);
              auto* r = CNkDataSources::GetInstance();
              if (r->GetDepotPath(u"d") != nullptr) return 1;
              if (KeyOfThisProcess().size() != 24) return 2;  // a key in memory still signs
              return ReadFile(home / "NorkaCore.json") == broken ? 0 : 3;
            }),
            0);
}

TEST(FirstStart, FolderThatCannotBeWritten) {
  // A folder that does not exist cannot take the file, whoever runs the test (root included).
  nktest::TempFolder tmp;
  const fs::path home = tmp / "missing";
  EXPECT_EQ(nktest::ForkAndRun([&]() {
              ::setenv("NORKA_HOME", home.c_str(), 1);
              if (KeyOfThisProcess().size() != 24) return 1;  // the key lives in memory
              if (!CNkDataSources::GetInstance()->UsingSecurityCheck()) return 2;
              return fs::exists(home / "NorkaCore.json") ? 3 : 0;
            }),
            0);
}
