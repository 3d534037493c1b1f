// Pictures and files under several writers: processes and threads that store without ids never
// share an id and lose nothing; a writer killed at any moment leaves the old or the new content
// whole, never a cut one, and the next caller gets the lock at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "MediaTestKit.h"
#include "WorkspaceTestKit.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkworkspace/ProjectDataFiles.h"
#include "nkworkspace/ProjectImages.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

constexpr int kProcesses = 4, kThreads = 8, kSets = 5;

// Sets without ids from threads, a picture and then a file for each body; the ids answered go to
// idFile, one per line, "i<id>" for pictures and "f<id>" for files. Answers 0 when every set
// succeeded.
int SetAnonymous(const fs::path& idFile) {
  return nkwstest::RunAdders(
      kThreads, 2 * kSets,
      [](int t, int item) -> std::optional<std::string> {
        const std::string body = "writer " + std::to_string(getpid()) + "-" + std::to_string(t) +
                                 "-" + std::to_string(item / 2);
        const auto len = static_cast<uint32_t>(body.size());
        const char kind = item % 2 == 0 ? 'i' : 'f';
        char* a = kind == 'i' ? SetPrjImage("Main", "P1", "app", nullptr, body.data(), len, 1)
                              : SetPrjFile("Main", "P1", "app", ".txt", body.data(), len);
        const nlohmann::json j = nlohmann::json::parse(a != nullptr ? a : "{}", nullptr, false);
        nkFreeMem(a);
        if (!j.is_object() || !j.contains("objId")) return std::nullopt;
        return kind + std::to_string(j["objId"].get<int>());
      },
      idFile);
}

TEST(MediaStoreWriters, ProcessesAndThreadsGetDistinctIds) {
  nkwstest::LinkPrograms();
  const fs::path depot = nkwstest::MakeDepot();
  const fs::path idsDir = nktest::Folder("ids");
  // Every writer is forked before any thread of this process starts.
  std::vector<std::unique_ptr<nktest::ChildProcess>> procs;
  for (int p = 0; p < kProcesses; ++p) {
    const fs::path ids = idsDir / ("p" + std::to_string(p));
    procs.push_back(std::make_unique<nktest::ChildProcess>(
        [ids](nktest::ChildProcess&) { return SetAnonymous(ids); }));
  }
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(procs[p]->Wait(), 0) << "writer " << p;
  std::multiset<std::string> answered;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(idsDir / ("p" + std::to_string(p)));
    for (std::string line; std::getline(in, line);) answered.insert(line);
  }
  const int n = kProcesses * kThreads * kSets;
  std::set<std::string> expected;
  for (int id = 1; id <= n; ++id) {
    expected.insert("i" + std::to_string(id));
    expected.insert("f" + std::to_string(id));
  }
  EXPECT_EQ(answered.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(answered.begin(), answered.end()), expected);
  // Every id holds the bytes of exactly one writer.
  std::set<std::string> bodies;
  for (int id = 1; id <= n; ++id) {
    bodies.insert(
        nkwstest::ReadText(depot / "P1/prjData/app/IdImages" / (std::to_string(id) + ".png")));
    bodies.insert(
        nkwstest::ReadText(depot / "P1/prjData/app/IdFiles" / (std::to_string(id) + ".txt")));
  }
  EXPECT_EQ(bodies.size(), static_cast<size_t>(n));
}

// The content of version v: 2 MiB of byte v.
std::vector<uint8_t> Version(uint8_t v) {
  return std::vector<uint8_t>(2 << 20, v);
}

bool Whole(const std::vector<uint8_t>& bytes) {
  return bytes.size() == (2u << 20) &&
         std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == bytes[0]; });
}

TEST(MediaStoreWriters, KilledWritersLeaveWholeContent) {
  nkwstest::LinkPrograms();
  const fs::path depot = nkwstest::MakeDepot();
  // Stored without the library, so this process starts no thread before it forks.
  const std::vector<uint8_t> first = Version(1);
  fs::create_directories(depot / "P1/prjData/app/NamedImages");
  fs::create_directories(depot / "P1/prjData/app/NamedFiles");
  nkwstest::WriteBytes(depot / "P1/prjData/app/NamedImages/k.jpg", first);
  nkwstest::WriteBytes(depot / "P1/prjData/app/NamedFiles/k", first);
  std::mt19937 random(42);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    nktest::ChildProcess child([](nktest::ChildProcess& self) {
      self.SendToParent('s');
      for (uint8_t v = 2;; v = static_cast<uint8_t>(v % 200 + 2)) {
        const std::vector<uint8_t> bytes = Version(v);
        nkFreeMem(SetPrjImage("Main", "P1", "app", "k", bytes.data(), 2 << 20, v % 2));
        nkFreeMem(SetPrjImageById("Main", "P1", "app", 5, bytes.data(), 2 << 20, v % 2));
        nkFreeMem(SetPrjFile("Main", "P1", "app", "k", bytes.data(), 2 << 20));
        nkFreeMem(SetPrjFileById("Main", "P1", "app", 5, bytes.data(), 2 << 20));
      }
      return 0;
    });
    ASSERT_TRUE(child.ReceiveFromChild(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
    child.Kill(SIGKILL);
    child.Wait();
    const auto started = std::chrono::steady_clock::now();
    char* data = nullptr;
    uint32_t len = 0;
    char mime[11];
    ASSERT_EQ(GetPrjImageByName("Main", "P1", "app", "k", 0, &data, &len, mime), nullptr);
    EXPECT_TRUE(Whole(std::vector<uint8_t>(data, data + len)));
    nkFreeMem(data);
    if (char* a = GetPrjImageById("Main", "P1", "app", 5, 0, &data, &len, mime)) {
      nkFreeMem(a);  // not stored yet when the first round is killed early
    } else {
      EXPECT_TRUE(Whole(std::vector<uint8_t>(data, data + len)));
      nkFreeMem(data);
    }
    ASSERT_EQ(GetPrjFileByName("Main", "P1", "app", "k", &data, &len), nullptr);
    EXPECT_TRUE(Whole(std::vector<uint8_t>(data, data + len)));
    nkFreeMem(data);
    // The killed writer's lock is free at once.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  nkwstest::WaitForThumbnailers();
}

}  // namespace
}  // namespace nkworkspace
