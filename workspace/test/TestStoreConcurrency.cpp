// The JSON objects store under several writers: processes and threads that set anonymous objects
// on one document lose none and never share an id, whatever spelling of the depot they use; a
// writer killed at any moment leaves a document that parses and holds every change it
// acknowledged, and a lock that the next caller gets at once.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WorkspaceTestKit.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkframe/CNamedEventLock.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkworkspace/ProjectJson.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

struct Writer {
  const char* depot;
  const char* prj;
};

// threads × sets anonymous sets tagged "<tag>-<thread>-<i>"; the ids answered go to idFile.
// Answers 0 when every set succeeded.
int WriteAnonymous(const Writer& w, const std::string& tag, int threads, int sets,
                   const fs::path& idFile) {
  return nkwstest::RunAdders(
      threads, sets,
      [&](int t, int i) -> std::optional<std::string> {
        const std::string body =
            R"({"w":")" + tag + "-" + std::to_string(t) + "-" + std::to_string(i) + "\"}";
        // A lock time-out writes nothing and may be tried again, as a client would; on a loaded
        // machine 32 writers on one document can wait longer than the lock's time-out.
        nlohmann::json a;
        for (int attempt = 0; attempt < 5; ++attempt) {
          char* answer = SetPrjJson(w.depot, w.prj, "app", nullptr, body.c_str());
          a = nlohmann::json::parse(answer ? answer : "{}", nullptr, false);
          nkFreeMem(answer);
          if (!a.is_object() || a.value("/Error/ErrorCode"_json_pointer, -1) != nkframe::kErrIo)
            break;
        }
        if (!a.is_object() || a.value("/Error/ErrorCode"_json_pointer, -1) != 0)
          return std::nullopt;
        return std::to_string(a["objId"].get<int>());
      },
      idFile);
}

// Every object stored once, with distinct ids that are exactly the ids answered.
void ExpectAllStored(const fs::path& doc, const std::vector<int>& answered, size_t total) {
  const nlohmann::json stored = nlohmann::json::parse(nkwstest::ReadText(doc));
  const nlohmann::json& objs = stored["noNameObjs"];
  ASSERT_EQ(objs.size(), total);
  std::set<int> ids;
  std::set<std::string> tags;
  for (const auto& o : objs) {
    ids.insert(o["objId"].get<int>());
    tags.insert(o["w"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), total);
  EXPECT_EQ(tags.size(), total);
  EXPECT_EQ(std::set<int>(answered.begin(), answered.end()), ids);
  EXPECT_EQ(answered.size(), total);
}

void RunProcesses(const std::vector<Writer>& writers, int threads, int sets, const fs::path& doc) {
  const fs::path dir = nktest::Folder("ids");
  // Fork every writer before any thread of this process starts.
  std::vector<std::unique_ptr<nktest::ChildProcess>> procs;
  for (size_t p = 0; p < writers.size(); ++p) {
    procs.push_back(std::make_unique<nktest::ChildProcess>([&, p](nktest::ChildProcess&) {
      return WriteAnonymous(writers[p], "p" + std::to_string(p), threads, sets,
                            dir / std::to_string(p));
    }));
  }
  std::vector<int> answered;
  for (size_t p = 0; p < procs.size(); ++p) {
    EXPECT_EQ(procs[p]->Wait(), 0) << "writer " << p;
    const std::vector<int> ids = nkwstest::ReadIds(dir / std::to_string(p));
    answered.insert(answered.end(), ids.begin(), ids.end());
  }
  ExpectAllStored(doc, answered, writers.size() * static_cast<size_t>(threads * sets));
}

TEST(StoreLostUpdates, ProcessesAndThreads) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  RunProcesses({{"Main", "P1"}, {"Main", "P1"}, {"Main", "P1"}, {"Main", "P1"}}, 8, 50,
               depot / "P1" / "prjData" / "app.json");
}

TEST(StoreLostUpdates, DepotInOtherCapitals) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  RunProcesses({{"Main", "P1"}, {"MAIN", "P1"}, {"main", "P1"}, {"mAiN", "P1"}}, 8, 50,
               depot / "P1" / "prjData" / "app.json");
}

TEST(StoreLostUpdates, InstallRootWithTwoProjectCodes) {
  const fs::path install = nktest::TestInstall::Init().Root();
  fs::remove_all(install / "prjData");
  RunProcesses({{"null", "P1"}, {"NULL", "P2"}, {"Null", "P1"}, {"null", "null"}}, 8, 50,
               install / "prjData" / "app.json");
}

TEST(StoreLostUpdates, ThreadsOfOneProcess) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path ids = nktest::Folder("ids") / "threads";
  ASSERT_EQ(WriteAnonymous({"Main", "P1"}, "t", 32, 10, ids), 0);
  ExpectAllStored(depot / "P1" / "prjData" / "app.json", nkwstest::ReadIds(ids), 320);
}

// One round: the child sets a named object and then a batch, in a loop, and reports each
// acknowledged change with one byte; it is killed after a random delay.
int WriteUntilKilled(nktest::ChildProcess& self, int round) {
  for (int i = 0;; ++i) {
    const std::string tag = "r" + std::to_string(round) + "i" + std::to_string(i);
    char* answer;
    if (i % 2 == 0) {
      answer = SetPrjJson("Main", "P1", "viewer", tag.c_str(), R"({"v":1})");
    } else {
      const std::string batch =
          R"({"anonymous":[{"b":")" + tag + R"("}],"named":{")" + tag + R"(":{"v":2}}})";
      answer = SetPrjJson("Main", "P1", "viewer", nullptr, batch.c_str());
    }
    const bool ok =
        answer != nullptr && std::string(answer).find(R"("ErrorCode":0)") != std::string::npos;
    nkFreeMem(answer);
    if (!ok) return 1;
    self.SendToParent('+');
  }
}

// The document of a killed round parses and holds its first `acks` changes. A round killed before
// its first batch leaves no "noNameObjs" at all: a missing member is looked up, never indexed.
::testing::AssertionResult HoldsAcknowledged(const std::string& text, int round, int acks) {
  const nlohmann::json stored = nlohmann::json::parse(text, nullptr, false);
  if (!stored.is_object()) return ::testing::AssertionFailure() << "the document does not parse";
  std::set<std::string> anonymous;
  if (const auto objs = stored.find("noNameObjs"); objs != stored.end()) {
    if (!objs->is_array()) return ::testing::AssertionFailure() << "noNameObjs is no array";
    for (const auto& o : *objs) {
      const auto b = o.is_object() ? o.find("b") : o.end();
      if (!o.is_object() || b == o.end() || !b->is_string())
        return ::testing::AssertionFailure() << "an anonymous object without its tag: " << o.dump();
      anonymous.insert(b->get<std::string>());
    }
  }
  const auto named = stored.find("namedObjs");
  for (int i = 0; i < acks; ++i) {
    const std::string tag = "r" + std::to_string(round) + "i" + std::to_string(i);
    if (named == stored.end() || !named->is_object() || !named->contains(tag))
      return ::testing::AssertionFailure() << "acknowledged " << tag << " is not named";
    if (i % 2 == 1 && anonymous.count(tag) != 1)
      return ::testing::AssertionFailure()
             << "acknowledged " << tag << " is stored " << anonymous.count(tag) << " times";
  }
  return ::testing::AssertionSuccess();
}

TEST(StoreCrashSafety, KilledWriters) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path folder = depot / "P1" / "prjData";
  const fs::path doc = folder / "viewer.json";
  std::mt19937 random(12345);
  int leftOvers = 0;
  int acknowledged = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    nktest::ChildProcess child(
        [round](nktest::ChildProcess& self) { return WriteUntilKilled(self, round); });
    ASSERT_TRUE(child.ReceiveFromChild(20000));  // the child is writing
    int acks = 1;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    child.Kill(SIGKILL);
    child.Wait();
    while (child.ReceiveFromChild(0)) ++acks;
    acknowledged += acks;

    const std::string text = nkwstest::ReadText(doc);
    ASSERT_TRUE(HoldsAcknowledged(text, round, acks)) << text;
    std::vector<nkos::DirEntry> visible;
    ASSERT_TRUE(nkos::ScanDir(folder.string(), u"*", visible));
    ASSERT_EQ(visible.size(), 1u);  // no half-written file shows
    EXPECT_EQ(visible[0].name, u"viewer.json");
    leftOvers =
        static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())) -
        1;
    CNamedEventLock next;
    EXPECT_TRUE(next.Acquire(u"norka_Main_P1_viewer_prjData", 100));  // freed with its holder
  }
  RecordProperty("acknowledged", acknowledged);
  RecordProperty("temporaryLeftOvers", leftOvers);
  EXPECT_GT(acknowledged, 100);
}

}  // namespace
}  // namespace nkworkspace
