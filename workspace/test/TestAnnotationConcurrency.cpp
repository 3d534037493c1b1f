// Annotations under several writers: adders in several processes and threads, on every spelling
// of the depot, get distinct ids and lose no item; a writer killed at any moment during adds and
// edits leaves an annotation.json that parses, holds every acknowledged add, and whose every
// picture exists.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "AnnotationsTestKit.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkframe/CNamedEventLock.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};

// threads × adds annotations whose content is "<tag>-<thread>-<i>", every third a picture (its
// user id carries the tag then). Answers 0 when every add succeeded; the ids go to idFile.
int AddMany(const char* depot, const std::string& tag, int threads, int adds,
            const fs::path& idFile) {
  return nkwstest::RunAdders(
      threads, adds,
      [&](int t, int i) -> std::optional<std::string> {
        const std::string mark = tag + "-" + std::to_string(t) + "-" + std::to_string(i);
        const bool picture = i % 3 == 2;
        bool ok = false;
        char* answer = AddDynAnnotation(mark.c_str(), "n", depot, "P1", picture ? 1 : 0,
                                        mark.c_str(), "p", kPng.data(), uint32_t(kPng.size()), &ok);
        const nlohmann::json a = nlohmann::json::parse(answer ? answer : "{}", nullptr, false);
        nkFreeMem(answer);
        if (!ok) return std::nullopt;
        return std::to_string(a["Content"]["id"].get<int>());
      },
      idFile);
}

void ExpectAll(const fs::path& notes, const std::vector<int>& answered, size_t total) {
  const nlohmann::json doc = nlohmann::json::parse(nkwstest::ReadText(notes / "annotation.json"));
  const nlohmann::json& items = doc["annotations"];
  ASSERT_EQ(items.size(), total);
  std::set<int> ids;
  std::set<std::string> users;
  for (const auto& item : items) {
    ids.insert(item["id"].get<int>());
    users.insert(item["userId"].get<std::string>());
    if (item["type"] == 1) {
      EXPECT_TRUE(fs::exists(notes / item["imgSrc"].get<std::string>()));
    }
  }
  EXPECT_EQ(ids.size(), total);
  EXPECT_EQ(users.size(), total);
  EXPECT_EQ(std::set<int>(answered.begin(), answered.end()), ids);
  EXPECT_EQ(answered.size(), total);
  EXPECT_EQ(doc["lastId"], int(total));
}

TEST(AnnotationLostUpdates, ProcessesAndThreads) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path dir = nktest::Folder("ids");
  const char* spellings[] = {"Main", "MAIN", "main", "mAiN"};
  std::vector<std::unique_ptr<nktest::ChildProcess>> procs;
  for (int p = 0; p < 4; ++p) {
    procs.push_back(std::make_unique<nktest::ChildProcess>([&, p](nktest::ChildProcess&) {
      return AddMany(spellings[p], "p" + std::to_string(p), 8, 12, dir / std::to_string(p));
    }));
  }
  std::vector<int> answered;
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(procs[size_t(p)]->Wait(), 0) << "adder " << p;
    const std::vector<int> ids = nkwstest::ReadIds(dir / std::to_string(p));
    answered.insert(answered.end(), ids.begin(), ids.end());
  }
  ExpectAll(depot / "P1" / "annotations", answered, 4 * 8 * 12);
}

TEST(AnnotationLostUpdates, ThreadsOfOneProcess) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path ids = nktest::Folder("ids") / "threads";
  ASSERT_EQ(AddMany("Main", "t", 32, 6, ids), 0);
  ExpectAll(depot / "P1" / "annotations", nkwstest::ReadIds(ids), 32 * 6);
}

// The child adds (a text, then a picture) and edits the newest annotation into the other kind,
// in a loop, and reports each acknowledged add with one byte. An add's position is its mark,
// which edits keep.
std::string Mark(int round, int add) {
  return "r" + std::to_string(round) + "a" + std::to_string(add);
}

int ChangeUntilKilled(nktest::ChildProcess& self, int round) {
  for (int i = 0, add = 0;; ++i) {
    bool ok = false;
    char* answer = nullptr;
    if (i % 3 < 2) {
      const std::string mark = Mark(round, add);
      answer = AddDynAnnotation("u", "n", "Main", "P1", i % 3, "text", mark.c_str(), kPng.data(),
                                uint32_t(kPng.size()), &ok);
    } else {
      char* list = GetDynAnnotations("Main", "P1", nullptr);
      const nlohmann::json l = nlohmann::json::parse(list, nullptr, false);
      nkFreeMem(list);
      const nlohmann::json& last = l["Content"].back();
      const bool picture = last.contains("imgUrl");
      answer = EditDynAnnotation("Main", "P1", last["id"].get<uint32_t>(), "edited", "e", "n",
                                 picture ? nullptr : kPng.data(), uint32_t(kPng.size()), &ok);
    }
    nkFreeMem(answer);
    if (!ok) return 1;
    if (i % 3 < 2) {
      ++add;
      self.SendToParent('+');
    }
  }
}

TEST(AnnotationCrashSafety, KilledWriters) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path notes = depot / "P1" / "annotations";
  std::mt19937 random(4711);
  int acknowledged = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    nktest::ChildProcess child(
        [round](nktest::ChildProcess& self) { return ChangeUntilKilled(self, round); });
    ASSERT_TRUE(child.ReceiveFromChild(20000));
    int acks = 1;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    child.Kill(SIGKILL);
    child.Wait();
    while (child.ReceiveFromChild(0)) ++acks;
    acknowledged += acks;

    // Members are taken with at(): a missing one is a clear failure, never an undefined read.
    const std::string text = nkwstest::ReadText(notes / "annotation.json");
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << "annotation.json does not parse: " << text;
    std::set<std::string> positions;
    std::set<int> ids;
    for (const auto& item : doc.at("annotations")) {
      positions.insert(item.at("position").get<std::string>());
      ids.insert(item.at("id").get<int>());
      if (item.at("type") == 1) {
        ASSERT_TRUE(item.contains("imgSrc") && item["imgSrc"].is_string()) << item.dump();
        EXPECT_TRUE(fs::exists(notes / item["imgSrc"].get<std::string>()))
            << item["imgSrc"].get<std::string>();
        EXPECT_FALSE(item.contains("content"));
      } else {
        EXPECT_FALSE(item.contains("imgSrc"));
      }
    }
    EXPECT_EQ(ids.size(), doc.at("annotations").size());  // no id twice
    for (int a = 0; a < acks; ++a) EXPECT_EQ(positions.count(Mark(round, a)), 1u) << Mark(round, a);
    CNamedEventLock next;
    EXPECT_TRUE(next.Acquire(u"nkDynLabel_Main_P1", 100));  // freed with its holder
  }
  RecordProperty("acknowledged", acknowledged);
}

}  // namespace
}  // namespace nkworkspace
