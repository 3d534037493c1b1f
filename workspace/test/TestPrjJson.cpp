// The JSON objects of the project data store, through the functions behind the exports: each
// case starts from a fresh store (or a stored document), runs its calls and compares every
// answer and then the stored document, member order included, as jq reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorkspaceTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkworkspace/ProjectJson.h"

namespace nkworkspace {
namespace {
using nkwstest::fs::path;

// Selects the function RunCall calls, and with it the Call fields that count: Set, GetKey and
// RemoveKey read key; SetById, GetId and RemoveId read id; DelKeys and DelIds take their list in
// json; GetAll and RemoveAll read none.
enum class Op {
  Set,
  SetById,
  GetKey,
  GetId,
  GetAll,
  RemoveKey,
  RemoveId,
  RemoveAll,
  DelKeys,
  DelIds
};

// One call and its expected answer. Fields that the op does not read hold NULL or 0 as filler, so
// a 0 in id means object 0 only for the ops that work by id.
struct Call {
  Op op;
  const char* key;  // szKey (Set: NULL or "" for none)
  int id;
  // Not owned: the pointers refer to literals or to the strings defined below at namespace scope,
  // which outlive the table.
  const char* json;
  // NULL stands for an answer of which only error code 5 is checked, because its text comes from
  // the JSON reader.
  const char* answer;  // exact answer text
};

// A case is a sequence: its calls share one store, so a later call sees what the earlier ones
// left, and "after" describes the state behind the last of them.
struct StoreCase {
  const char* what;
  const char* stored;  // the document before the calls; NULL: none
  std::vector<Call> calls;
  // A document that jq cannot parse is expected as the text "jq failed", which is how the corrupt
  // case shows that its file was not replaced.
  const char* after;  // the document afterwards as jq -c prints it; NULL: no document
};

// Runs one call and returns the raw answer buffer, which the caller must hand to TakeAnswer.
char* RunCall(const Call& c) {
  // These names fix the file the test looks at, P1/prjData/viewer.json in the depot Main, and
  // "viewer.json" also appears in expected messages. Change them only together with both.
  const char *d = "Main", *p = "P1", *a = "viewer";
  switch (c.op) {
    case Op::Set:
      // One function serves three forms: a key stores a named object, no key stores an anonymous
      // one, and no key with a "named" or "anonymous" member in the JSON stores a batch.
      return SetPrjJson(d, p, a, c.key, c.json);
    case Op::SetById:
      return SetPrjJsonById(d, p, a, c.id, c.json);
    case Op::GetKey:
      return GetPrjJsonByKey(d, p, a, c.key);
    case Op::GetId:
      return GetPrjJsonById(d, p, a, c.id);
    case Op::GetAll:
      return GetPrjAllJson(d, p, a);
    case Op::RemoveKey:
      return RemovePrjJsonByKey(d, p, a, c.key);
    case Op::RemoveId:
      return RemovePrjJsonByObjId(d, p, a, c.id);
    case Op::RemoveAll:
      return RemovePrjAllJson(d, p, a);
    case Op::DelKeys:
      return DelPrjJsonByKeys(d, p, a, c.json);
    case Op::DelIds:
      return DelPrjJsonByObjIds(d, p, a, c.json);
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers that
  // warn about unhandled enumerators can point at a new Op that was not added here.
  return nullptr;
}

// Answers are compared as text, so member order and the absence of spaces are part of what these
// constants check.
constexpr const char* kOk = R"({"Error":{"ErrorCode":0}})";
// Code 16 is the answer of removals and of SetById when there is no document to work on. A
// document that lacks the wanted key or id gives code 2 instead, as in kNotFound.
constexpr const char* kNoData = R"({"Error":{"ErrorCode":16,"DisplayText":"数据为空"}})";
constexpr const char* kNotFound = R"({"Error":{"ErrorCode":2,"DisplayText":"未发现指定数据"}})";
// Besides a key that is too long or is "..", this also answers a key list with an element that is
// no string, such as ["a",7].
constexpr const char* kBadKey = R"({"Error":{"ErrorCode":6,"DisplayText":"szKey参数无效"}})";

// The lengths sit on both sides of the limit: 65 characters are refused for a get, while 64 pass
// Set and RemoveKey. The key list is stricter and refuses 64 as well.
const std::string kKey65(65, 'k');
const std::string kKey64(64, 'k');
// Built from kKey64, so it must stay below it: objects at namespace scope in one source file are
// initialized in the order of their definitions.
const std::string kKeys64Json = R"({"keys":[")" + kKey64 + R"("]})";

// Ids of anonymous objects are the lowest free number, and the list stays ordered by id: with 0, 1
// and 3 stored, a new object gets 2 and goes between 1 and 3. A single set ignores an id it is
// given (7 becomes 1 when only 0 is stored), but a batch honours it and replaces the stored object
// 7. The batch answer lists objIds when it had to assign them, as in [0,1] for two objects without
// ids.
std::vector<StoreCase> Cases() {
  // An "objId" already in the request keeps its place among the members and only its value
  // changes, while a missing one is appended last; hence {"objId":1,"v":1} but {"n":2,"objId":2}.
  // The two list removals differ on partial matches: keys ["a","missing"] remove nothing and
  // answer code 2, whereas ids [0,99] remove 0 and succeed. An empty key list succeeds, an empty
  // id list answers code 2.
  return {
      {"first anonymous set",
       nullptr,
       {{Op::Set, nullptr, 0, R"({"a":1})", R"({"objId":0,"Error":{"ErrorCode":0}})"}},
       R"({"noNameObjs":[{"a":1,"objId":0}]})"},
      {"a gap is filled in place",
       R"({"noNameObjs":[{"objId":0},{"objId":1},{"objId":3}],"x":1})",
       {{Op::Set, "", 0, R"({"n":2})", R"({"objId":2,"Error":{"ErrorCode":0}})"}},
       R"({"noNameObjs":[{"objId":0},{"objId":1},{"n":2,"objId":2},{"objId":3}],"x":1})"},
      {"the single set numbers objects itself",
       R"({"noNameObjs":[{"objId":0}]})",
       {{Op::Set, nullptr, 0, R"({"objId":7,"v":1})", R"({"objId":1,"Error":{"ErrorCode":0}})"}},
       R"({"noNameObjs":[{"objId":0},{"objId":1,"v":1}]})"},
      {"a batch keeps given ids and replaces them",
       R"({"noNameObjs":[{"objId":0},{"objId":7,"v":0}]})",
       {{Op::Set, nullptr, 0, R"({"anonymous":[{"objId":7,"v":1}]})", kOk}},
       R"({"noNameObjs":[{"objId":0},{"objId":7,"v":1}]})"},
      {"a batch into an empty store",
       nullptr,
       {{Op::Set, nullptr, 0, R"({"anonymous":[{"a":1},{"b":2}]})",
         R"({"Error":{"ErrorCode":0},"objIds":[0,1]})"}},
       R"({"noNameObjs":[{"a":1,"objId":0},{"b":2,"objId":1}]})"},
      {"named members of a batch: objects only, literal keys",
       R"({"namedObjs":{"a":{"b":{"x":1}}}})",
       {{Op::Set, nullptr, 0, R"({"named":{"o":{"v":1},"n":5,"a\\b":{"v":2},"":{"v":3}}})", kOk}},
       R"({"namedObjs":{"a":{"b":{"x":1}},"o":{"v":1},"a\\b":{"v":2}}})"},
      {"a key set twice keeps the second",
       nullptr,
       {{Op::Set, "k", 0, R"({"v":1})", kOk},
        {Op::Set, "k", 0, R"({"v":2})", kOk},
        {Op::GetKey, "k", 0, nullptr, R"({"v":2})"}},
       R"({"namedObjs":{"k":{"v":2}}})"},
      {"a key list removes all or nothing",
       R"({"namedObjs":{"a":{},"b":{}}})",
       {{Op::DelKeys, nullptr, 0, R"({"keys":["a","missing"]})", kNotFound},
        {Op::DelKeys, nullptr, 0, R"({"keys":["a",7]})", kBadKey},
        {Op::DelKeys, nullptr, 0, R"({"keys":[]})", kOk},
        {Op::DelKeys, nullptr, 0, R"({"keys":["b"]})", kOk}},
       R"({"namedObjs":{"a":{}}})"},
      {"a key list checks the shorter wide rule",
       R"({"namedObjs":{}})",
       {{Op::DelKeys, nullptr, 0, kKeys64Json.c_str(), kBadKey}},
       R"({"namedObjs":{}})"},
      {"an id list removes what it finds",
       R"({"noNameObjs":[{"objId":0},{"objId":1}]})",
       {{Op::DelIds, nullptr, 0, R"({"objIds":[99]})", kNotFound},
        {Op::DelIds, nullptr, 0, R"({"objIds":["0",true]})", kNotFound},  // no number, no id
        {Op::DelIds, nullptr, 0, R"({"objIds":[0,99]})", kOk},
        {Op::DelIds, nullptr, 0, R"({"objIds":[]})", kNotFound},
        {Op::DelIds, nullptr, 0, R"({"objIds":1})",
         R"({"Error":{"ErrorCode":6,"DisplayText":"objIds参数错误"}})"}},
       R"({"noNameObjs":[{"objId":1}]})"},
      {"id -1 finds an object without an id",
       R"({"noNameObjs":[{"objId":0},{"x":1}]})",
       {{Op::GetId, nullptr, -1, nullptr, R"({"x":1})"},
        {Op::GetId, nullptr, 0, nullptr, R"({"objId":0})"},
        {Op::GetId, nullptr, 5, nullptr,
         R"({"Error":{"ErrorCode":2,"DisplayText":"未发现指定Id 5 的数据!"}})"}},
       R"({"noNameObjs":[{"objId":0},{"x":1}]})"},
      {"set by id replaces in place",
       R"({"noNameObjs":[{"objId":0},{"objId":1,"v":0}]})",
       {{Op::SetById, nullptr, 1, R"({"v":1,"objId":9})", kOk},
        {Op::SetById, nullptr, 5, R"({"v":5})",
         R"({"Error":{"ErrorCode":2,"DisplayText":"未发现ObjId=5的数据"}})"}},
       R"({"noNameObjs":[{"objId":0},{"v":1,"objId":1}]})"},
      {"removals without a document",
       nullptr,
       {{Op::RemoveAll, nullptr, 0, nullptr, kOk},
        {Op::RemoveKey, "k", 0, nullptr, kNoData},
        {Op::RemoveId, nullptr, 0, nullptr, kNoData},
        {Op::SetById, nullptr, 0, R"({"v":1})", kNoData},
        {Op::DelKeys, nullptr, 0, R"({"keys":["k"]})", kNoData},
        {Op::GetAll, nullptr, 0, nullptr,
         R"({"Error":{"ErrorCode":2,"DisplayText":"文件不存在：viewer.json"}})"}},
       nullptr},
      {"removals by key and id",
       R"({"namedObjs":{"k":{}},"noNameObjs":[{"objId":0}],"x":[1]})",
       {{Op::RemoveKey, "missing", 0, nullptr, kNotFound},
        {Op::RemoveKey, "k", 0, nullptr, kOk},
        {Op::RemoveId, nullptr, 3, nullptr, kNotFound},
        {Op::RemoveId, nullptr, 0, nullptr, kOk},
        {Op::GetAll, nullptr, 0, nullptr, R"({"namedObjs":{},"noNameObjs":[],"x":[1]})"}},
       R"({"namedObjs":{},"noNameObjs":[],"x":[1]})"},
      {"remove all deletes the document",
       R"({"namedObjs":{"k":{}}})",
       {{Op::RemoveAll, nullptr, 0, nullptr, kOk},
        {Op::GetKey, "k", 0, nullptr,
         R"({"Error":{"ErrorCode":2,"DisplayText":"文件不存在：viewer.json"}})"}},
       nullptr},
      {"a key by name only",
       R"({"namedObjs":{"k":{"v":1}}})",
       {{Op::GetKey, kKey65.c_str(), 0, nullptr, kBadKey},
        {Op::GetKey, "x", 0, nullptr,
         R"({"Error":{"ErrorCode":2,"DisplayText":"未发现指定Key x"}})"},
        {Op::Set, kKey64.c_str(), 0, R"({})", kOk},
        {Op::RemoveKey, kKey64.c_str(), 0, nullptr, kOk},
        {Op::Set, "..", 0, R"({})", kBadKey}},
       R"({"namedObjs":{"k":{"v":1}}})"},
      {"requests that are no JSON object",
       nullptr,
       {{Op::Set, "k", 0, nullptr, R"({"Error":{"ErrorCode":6,"DisplayText":"jsonData参数无效"}})"},
        {Op::Set, "k", 0, "", R"({"Error":{"ErrorCode":6,"DisplayText":"jsonData参数无效"}})"},
        {Op::Set, "k", 0, "[1]",
         R"({"Error":{"ErrorCode":6,"DisplayText":"加载json对象数据失败: not an object"}})"},
        {Op::DelKeys, nullptr, 0, R"({"key":[]})",
         R"({"Error":{"ErrorCode":6,"DisplayText":"keys参数错误"}})"}},
       nullptr},
      // A document that cannot be read is never replaced: the set answers the reader's error.
      {"a corrupt document survives a set",
       R"({"namedObjs":{"k":)",
       {{Op::Set, "k", 0, R"({"v":1})", nullptr},
        {Op::Set, nullptr, 0, R"({"anonymous":[{}]})", nullptr},
        {Op::RemoveKey, "k", 0, nullptr, kNoData}},
       "jq failed"},
      {"damaged collections are no success",
       R"({"namedObjs":[1],"noNameObjs":{"a":1}})",
       {{Op::Set, nullptr, 0, R"({"v":1})",
         R"({"Error":{"ErrorCode":5,"DisplayText":"存储的noNameObjs不是数组"}})"},
        {Op::Set, nullptr, 0, R"({"anonymous":[{"v":1}]})",
         R"({"Error":{"ErrorCode":5,"DisplayText":"存储的noNameObjs不是数组"}})"},
        {Op::Set, "k", 0, R"({"v":1})",
         R"({"Error":{"ErrorCode":5,"DisplayText":"存储的namedObjs不是对象"}})"},
        {Op::Set, nullptr, 0, R"({"named":{"k":{}}})",
         R"({"Error":{"ErrorCode":5,"DisplayText":"存储的namedObjs不是对象"}})"}},
       R"({"namedObjs":[1],"noNameObjs":{"a":1}})"},
  };
}

TEST(PrjJson, Cases) {
  const path depot = nkwstest::MakeDepot("Main");
  const path doc = depot / "P1" / "prjData" / "viewer.json";
  // The range expression is a temporary vector whose lifetime extends over the whole loop, so the
  // reference c stays valid.
  for (const StoreCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Has to come before the stored document is written, since that document lies inside P1.
    // Removing the whole project also leaves the calls to create its folders themselves when a
    // case has no document.
    std::filesystem::remove_all(depot / "P1");
    if (c.stored != nullptr) nkwstest::WriteText(doc, c.stored);
    // Order matters: in the key list case the first two calls must leave both keys in place, so
    // that the last one can remove "b" and leave "a".
    for (size_t i = 0; i < c.calls.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i));
      const nktest::Answer answer = nktest::TakeAnswer(RunCall(c.calls[i]));
      if (c.calls[i].answer != nullptr) {
        EXPECT_EQ(answer.text, c.calls[i].answer);
      } else {
        EXPECT_EQ(nktest::ErrorCodeOf(answer), 5) << answer.text;  // the reader's parse error
      }
    }
    // No file may exist, which covers both a document deleted by RemoveAll and refused requests
    // that must not create one.
    if (c.after == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(doc));
    } else {
      // The last argument makes Jq read the named file instead of taking the text itself as input.
      // The compact output hides the file's white space but keeps the member order.
      EXPECT_EQ(nkwstest::Jq(".", doc.string(), true), c.after);
    }
  }
}

// A write, a removal and a read must give the same answer to a bad depot, project or app, so a
// change to the shared checks shows up in all three.
TEST(PrjJson, FrameErrorsComeFirst) {
  nkwstest::MakeDepot("Main");
  struct Case {
    const char *depot, *prj, *app;
    const char* answer;
  };
  // The app may be NULL but not empty. "Nope" is well formed and so gets past the name checks, to
  // fail only when the depot is looked up.
  const Case kCases[] = {
      {"a b", "P1", nullptr, R"({"Error":{"ErrorCode":6,"DisplayText":"depot参数无效"}})"},
      {"Main", "..", nullptr, R"({"Error":{"ErrorCode":6,"DisplayText":"prjCode参数无效"}})"},
      {"Main", "P1", "", R"({"Error":{"ErrorCode":6,"DisplayText":"app参数无效"}})"},
      {"Main", "P1", "../x", R"({"Error":{"ErrorCode":6,"DisplayText":"app参数无效"}})"},
      {"Nope", "P1", nullptr, R"({"Error":{"ErrorCode":6,"DisplayText":"仓库 Nope 不存在!"}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    // Key and JSON are valid here, so the only possible fault is in the depot, project or app.
    EXPECT_EQ(nktest::TakeAnswer(SetPrjJson(c.depot, c.prj, c.app, "k", "{}")).text, c.answer);
    EXPECT_EQ(nktest::TakeAnswer(RemovePrjAllJson(c.depot, c.prj, c.app)).text, c.answer);
    EXPECT_EQ(nktest::TakeAnswer(GetPrjAllJson(c.depot, c.prj, c.app)).text, c.answer);
  }
  // The key of a get is checked before anything else.
  EXPECT_EQ(nktest::TakeAnswer(GetPrjJsonByKey("a b", "P1", nullptr, kKey65.c_str())).text,
            kBadKey);
}

TEST(PrjJson, RootsAndDocumentNames) {
  const path depot = nkwstest::MakeDepot("Main");
  const path install = nktest::TestInstall::Init().Root();
  // This folder lies outside the depot, so the fresh depot does not clear it. A leftover a.json
  // would shift the ids expected below.
  std::filesystem::remove_all(install / "prjData");
  struct Case {
    const char *depot, *prj, *app;
    path doc;
  };
  // "null" in any case is a reserved word: as project it selects the depot's own prjData folder,
  // as depot the install folder. Other depot names match without regard to case, as "mAIN" shows.
  const Case kCases[] = {
      {"Main", "P1", "viewer", depot / "P1" / "prjData" / "viewer.json"},
      {"mAIN", "null", nullptr, depot / "prjData" / ".json"},  // no app: just ".json"
      {"NULL", "P1", "a", install / "prjData" / "a.json"},     // the install folder
      {"Null", "P2", "a", install / "prjData" / "a.json"},     // whatever the project
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.doc.string());
    // Without a key, each call appends an anonymous object, which makes the number of writes to a
    // document countable afterwards.
    ASSERT_EQ(nkwstest::CodeOf(SetPrjJson(c.depot, c.prj, c.app, nullptr, R"({"at":1})")), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(c.doc));
  }
  // The last two rows name different projects but write the same a.json, so the second object gets
  // id 1 after the first got 0.
  EXPECT_EQ(
      nkwstest::Jq(".noNameObjs|map(.objId)", (install / "prjData" / "a.json").string(), true),
      "[0,1]");
  // A file where the project's folder belongs: the folder cannot be made.
  nkwstest::WriteText(depot / "P3", "x");
  // The message quotes the project folder, so the expected text is put together from the real
  // path.
  EXPECT_EQ(nktest::TakeAnswer(SetPrjJson("Main", "P3", nullptr, "k", "{}")).text,
            "{\"Error\":{\"ErrorCode\":403,\"DisplayText\":\"未发现目录 " +
                (depot / "P3").string() + " 且创建失败，可能是没有访问权限！\"}}");
}

}  // namespace
}  // namespace nkworkspace
