// Query configurations through the exports: stored whole under the name they carry and read
// back, names that would leave the folder refused, and two processes writing one configuration
// at once leave one of their documents whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "nkcore/testkit/TestSupport.h"
#include "norka/NorkaTileset.h"

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Answer {
  std::string text;  // "(null)" for NULL
  uint32_t len = 0;
  Json json() const { return Json::parse(text, nullptr, false); }
};

Answer Take(char* text, uint32_t len) {
  Answer a{text ? std::string(text) : "(null)", len};
  if (text) {
    EXPECT_EQ(len, a.text.size() + 1) << a.text;
    nkFreeMem(text);
  } else {
    EXPECT_EQ(len, 0u);
  }
  return a;
}

Answer Add(const std::string& folder, const char* document) {
  uint32_t len = 77;
  char* text = nkQueryConfigAddA(folder.c_str(), document, &len);
  return Take(text, len);
}

Answer Get(const std::string& folder, const char* name) {
  uint32_t len = 77;
  char* text = nkQueryConfigGetA(folder.c_str(), name, &len);
  return Take(text, len);
}

std::string Document(const std::string& name, const std::string& extra = "") {
  return R"({"info":{"cfgName":")" + name + R"(","v":2},"查询":[1,{"x":"甲"}])" + extra + "}";
}

const Json kSaved = Json::parse(R"({"Error":{"ErrorCode":0}})");

TEST(QueryConfigs, RoundTrip) {
  const fs::path folder = nktest::Folder("cfg");
  const std::string doc =
      "{ \"info\" : {\"cfgName\":\"学校\",\"v\":2}, \"查询\": [1, {\"x\":\"甲\"}] }";
  EXPECT_EQ(Add(folder.string(), doc.c_str()).json(), kSaved);
  EXPECT_EQ(Add(folder.string(), doc.c_str()).text, R"({"Error":{"ErrorCode":0}})");
  EXPECT_TRUE(fs::exists(folder / "学校.json"));
  // Answered as stored, written again by the JSON library, without an "Error" member.
  const Answer got = Get(folder.string(), "学校");
  EXPECT_EQ(got.text, R"({"info":{"cfgName":"学校","v":2},"查询":[1,{"x":"甲"}]})");
  // Folders with no, one or two trailing separators name one file.
  for (const std::string& f : {folder.string() + "/", folder.string() + "\\\\"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(Get(f, "学校").text, got.text);
  }
  // A second document of the same name replaces the first: one file, the second document.
  EXPECT_EQ(Add(folder.string() + "\\\\", Document("学校", R"(,"second":true)").c_str()).json(),
            kSaved);
  EXPECT_EQ(Get(folder.string(), "学校").json(),
            Json::parse(Document("学校", R"(,"second":true)")));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A name without a file answers the file error, its length matching.
  const Json missing = Get(folder.string(), "nosuch").json();
  EXPECT_EQ(missing["Error"]["ErrorCode"], 2);
  EXPECT_TRUE(missing["Error"]["DisplayText"].is_string());
  // A folder that does not exist is not made.
  const Json unsaved = Add((folder / "gone").string(), Document("a").c_str()).json();
  EXPECT_EQ(unsaved["Error"]["ErrorCode"], 14);
  EXPECT_FALSE(fs::exists(folder / "gone"));
  // A stored file that is no JSON object answers the reader's error.
  std::ofstream(folder / "bad.json") << "{broken";
  EXPECT_EQ(Get(folder.string(), "bad").json()["Error"]["ErrorCode"], 5);
}

TEST(QueryConfigs, DocumentsAndNamesRefused) {
  const fs::path root = nktest::Folder("cfgroot");
  const fs::path folder = root / "cfg";
  fs::create_directories(folder / "sub");
  const std::string noName =
      R"({"Error":{"ErrorCode":2,"DisplayText":"json数据中未发现info\\cfgName定义"}})";
  const struct {
    const char* document;
    const char* answer;
  } cases[] = {
      {nullptr, R"({"Error":{"ErrorCode":5,"DisplayText":"无效的json数据"}})"},
      {"{not json", R"({"Error":{"ErrorCode":5,"DisplayText":"无效的json数据"}})"},
      {"[1]", R"({"Error":{"ErrorCode":5,"DisplayText":"无效的json数据"}})"},
      {R"({"cfgName":"a"})", noName.c_str()},
      {R"({"info":"a"})", noName.c_str()},
      {R"({"info":["cfgName"]})", noName.c_str()},
      {R"({"info":{"cfgName":""}})", noName.c_str()},
      {R"({"info":{"cfgName":7}})", noName.c_str()},
      {R"({"info":{"cfgName":"../x"}})", noName.c_str()},
      {R"({"info":{"cfgName":"..\\x"}})", noName.c_str()},
      {R"({"info":{"cfgName":"sub/x"}})", noName.c_str()},
      {R"({"info":{"cfgName":"a\\b"}})", noName.c_str()},
      {R"({"info":{"cfgName":".."}})", noName.c_str()},
      {R"({"info":{"cfgName":"."}})", noName.c_str()},
      {R"({"info":{"cfgName":"/etc/x"}})", noName.c_str()},
      {R"({"info":{"cfgName":"c:x"}})", noName.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document ? c.document : "(null)");
    EXPECT_EQ(Add(folder.string(), c.document).text, c.answer);
  }
  for (const char* name : {"../x", "..\\x", "sub/x", "..", "", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Get(folder.string(), name).text, "(null)");
  }
  std::ofstream(root / "x.json") << R"({"secret":1})";
  EXPECT_EQ(Get(folder.string(), nullptr).text, "(null)");
  EXPECT_EQ(Get(folder.string(), "../x").text, "(null)");  // the file beside the folder is not read
  EXPECT_EQ(Get("", "x").text, "(null)");
  EXPECT_EQ(Add("", Document("x").c_str()).json()["Error"]["ErrorCode"], 8);
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(folder), {}), 1);  // only "sub"
  // A NULL length answers nothing and writes nothing.
  EXPECT_EQ(nkQueryConfigAddA(folder.c_str(), Document("n").c_str(), nullptr), nullptr);
  EXPECT_EQ(nkQueryConfigGetA(folder.c_str(), "n", nullptr), nullptr);
  EXPECT_FALSE(fs::exists(folder / "n.json"));
}

// Two processes store one configuration 200 times each, each a document of its own of some 200
// KiB, while the parent reads it: every read is one of the two documents whole, and so is the
// file at the end.
TEST(QueryConfigs, TwoProcessesLoseNeither) {
  const fs::path folder = nktest::Folder("race");
  constexpr int kWrites = 200;
  auto documentOf = [](int writer) {
    std::string filler(200 * 1024, static_cast<char>('a' + writer));
    return Document("shared",
                    R"(,"writer":)" + std::to_string(writer) + R"(,"filler":")" + filler + "\"");
  };
  const Json expected[] = {Json::parse(documentOf(0)), Json::parse(documentOf(1))};
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string doc = documentOf(writer);
      char go = 0;
      if (::read(ready[0], &go, 1) != 1) ::_exit(3);
      int bad = 0;
      for (int i = 0; i < kWrites; ++i) {
        uint32_t len = 0;
        char* answer = nkQueryConfigAddA(folder.c_str(), doc.c_str(), &len);
        if (answer == nullptr || std::strcmp(answer, R"({"Error":{"ErrorCode":0}})") != 0) ++bad;
        nkFreeMem(answer);
      }
      ::_exit(bad == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  ASSERT_EQ(::write(ready[1], "gg", 2), 2);
  std::set<int> seen;
  int reads = 0;
  std::vector<int> statuses;
  while (statuses.size() < children.size()) {
    const Answer got = Get(folder.string(), "shared");
    const Json doc = got.json();
    if (doc.contains("writer")) {
      const int w = doc["writer"].get<int>();
      EXPECT_EQ(doc, expected[w]);
      seen.insert(w);
      ++reads;
    } else {
      EXPECT_EQ(doc["Error"]["ErrorCode"], 2) << got.text.substr(0, 200);  // before the first
    }
    for (pid_t& c : children) {
      int status = 0;
      if (c > 0 && ::waitpid(c, &status, WNOHANG) == c) {
        statuses.push_back(status);
        c = 0;
      }
    }
  }
  ::close(ready[0]);
  ::close(ready[1]);
  for (int status : statuses) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_GT(reads, 0);
  const Json last = Get(folder.string(), "shared").json();
  ASSERT_TRUE(last.contains("writer"));
  EXPECT_EQ(last, expected[last["writer"].get<int>()]);
  // Nothing half-written is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
}  // namespace
