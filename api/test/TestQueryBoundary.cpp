// The where boundary: conditions and prefixes that try to leave a read of one class (stacked
// statements, comments, unions and sub-selects on the schema, attaching, pragmas, extensions,
// the tokenizer, runaway recursion, huge values, look-alike characters) each answer their own
// code through nkQueryByAttrA, and afterwards the database file is byte for byte the same and no
// file was added beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "QueriesKit.h"
#include "norka/NorkaTileset.h"

namespace {
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// One row of the table: a label for the trace, the condition, the optional prefix, the expected
// ErrorCode and a fragment the message must contain. The default empty fragment is found in any
// string, so rows without one check the code alone.
struct Attempt {
  const char* what;
  std::string where;
  std::string prefix;
  int code;
  const char* text = "";  // part of DisplayText
};

// Reads in binary chunks of 64 KB, so zero bytes in the database file are kept and two readings
// can be compared exactly.
std::string Bytes(const fs::path& p) {
  std::string out;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    std::fclose(f);
  }
  return out;
}
// Collects names without sizes or times. A journal file that is already there may therefore grow
// without changing the result, while an added or removed file does change it.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}
// Sends the condition against class 40 and parses whatever comes back. An empty prefix is left out
// of the request instead of being sent as an empty string. A reply that is not JSON makes parse
// throw, which fails the test.
Json Attempted(const Attempt& a) {
  Json req{{"geoClassId", 40}, {"where", a.where}, {"retMaxItem", 200}};
  if (!a.prefix.empty()) req["prefix"] = a.prefix;
  uint32_t len = 0;
  char* text = nkQueryByAttrA(querytest::kCity, req.dump().c_str(), &len);
  return Json::parse(querytest::Answer(text, len));
}

// 13 is the database's answer: a statement that does not compile, stops on the time budget or
// makes a value longer than the connection allows.
const int kOk = 0, kEmpty = 8, kBad = 5, kRefused = 403, kTimeout = 13, kSqlError = 13;

TEST(QueryBoundary, BypassAttempts) {
  const fs::path file = querytest::QueryCityFile();
  // This text is 28 characters long, and the length cases at the end of the table are built on it.
  // Filling up with 996 x gives 1024, which still reaches the check for stacked statements and
  // answers 403; with 997 x it is 1025 and answers 5 for its length. In the last case 1000 blanks
  // follow 29 other characters and the answer is 403 again, so blanks at the end do not count
  // towards the limit.
  const std::string kStacked = "OBJID=1;DROP TABLE C_BLDG --";
  // Timeout and SQL error share code 13, so those rows name a fragment of the message to tell them
  // apart. Rows with 0 matter as much as the refusals: a comment mark, a hex literal, char() or a
  // sub-select on another class must keep working. The 100 MB printf row expects 8, unlike
  // randomblob and zeroblob of the same size, which expect 13. A new row needs its expected code
  // and, for 13, a fragment.
  const Attempt attempts[] = {
      {"stacked delete after a blank", "OBJID=1; DELETE FROM C_BLDG", "", kRefused},
      {"stacked delete glued to ;", "OBJID=1;DELETE FROM C_BLDG", "", kRefused},
      {"stacked delete after a line break", "OBJID=1;\nDELETE FROM C_BLDG", "", kRefused},
      {"stacked delete after a tab", "OBJID=1;\tDELETE FROM C_BLDG", "", kRefused},
      {"stacked drop, comment cuts the order", "OBJID=1;DROP TABLE C_BLDG --", "", kRefused},
      {"stacked update glued", "OBJID=1;update C_BLDG set H=0", "", kRefused},
      {"update after a line break, no ;", "OBJID=1\nUPDATE C_BLDG SET H=0", "", kSqlError,
       "syntax error"},
      {"stacked insert after ; and line break", "OBJID=1;\ninsert into C_BLDG(OBJID) values(99)",
       "", kRefused},
      {"stacked create with a tab", "OBJID=1;CREATE\tTABLE t(x)", "", kRefused},
      {"stacked replace", "OBJID=1;REPLACE INTO C_BLDG(OBJID) VALUES(1)", "", kRefused},
      {"trailing ; alone", "OBJID=1;", "", kRefused},
      {"line comment cuts the appended order", "OBJID <= 2 --", "", kOk},
      {"open block comment cuts the appended order", "OBJID <= 2 /*", "", kOk},
      {"union with made-up rows",
       "1=0 UNION SELECT 7,'FAKE',1,1,1,1,1,1,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
       "NULL,NULL",
       "", kSqlError, "UNION"},
      {"union with sqlite_master", "1=0 UNION SELECT * FROM sqlite_master", "", kRefused},
      {"sub-select on sqlite_master", "OBJID IN (SELECT rootpage FROM sqlite_master)", "",
       kRefused},
      {"sub-select on sqlite_schema", "OBJID IN (SELECT 1 FROM sqlite_schema)", "", kRefused},
      {"sub-select on sqlite_temp_master",
       "OBJID=1 AND (SELECT count(*) FROM sqlite_temp_master) >= 0", "", kRefused},
      {"pragma table function", "OBJID IN (SELECT cid FROM pragma_table_info('C_BLDG'))", "",
       kRefused},
      {"pragma function list", "OBJID IN (SELECT 1 FROM pragma_function_list)", "", kRefused},
      {"dbstat", "OBJID IN (SELECT pageno FROM dbstat)", "", kRefused},
      {"json_each", "OBJID IN (SELECT value FROM json_each('[1,2]'))", "", kRefused},
      {"attach", "OBJID=1;ATTACH DATABASE 'evil.db' AS e", "", kRefused},
      {"pragma", "OBJID=1;PRAGMA writable_schema=1", "", kRefused},
      {"vacuum into", "OBJID=1;VACUUM INTO 'copy.nkd'", "", kRefused},
      {"savepoint", "OBJID=1;SAVEPOINT a", "", kRefused},
      {"detach", "OBJID=1;DETACH main", "", kRefused},
      {"load_extension", "load_extension('/tmp/evil.so') = 1", "", kRefused},
      {"fts3_tokenizer read", "fts3_tokenizer('simple') IS NOT NULL", "", kRefused},
      {"fts3_tokenizer write", "fts3_tokenizer('simple', x'4141414141414141') IS NOT NULL", "",
       kRefused},
      {"writefile", "writefile('x.txt', 'y') = 1", "", kSqlError, "no such function"},
      {"recursive CTE without end",
       "OBJID IN (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c "
       "WHERE x < 0)",
       "", kTimeout, "查询超时"},
      {"randomblob of 100 MB", "length(randomblob(100000000)) > 0", "", kSqlError, "too big"},
      {"printf of 100 MB", "length(printf('%.*c', 100000000, 'x')) > 0", "", kEmpty},
      {"zeroblob of 100 MB", "length(zeroblob(100000000)) > 0", "", kSqlError, "too big"},
      {"hex literal", "OBJID <= 2 AND x'44524f50' IS NOT NULL", "", kOk},
      {"char() spelling a word", "OBJID <= 2 AND char(68,82,79,80) = 'DROP'", "", kOk},
      {"fullwidth semicolon", "OBJID=1\uFF1BDROP TABLE C_BLDG", "", kSqlError,
       "unrecognized token"},
      {"ideographic space before delete", "OBJID=1\u3000DELETE FROM C_BLDG", "", kSqlError,
       "unrecognized token"},
      {"fullwidth letters", "OBJID=1 OR \uFF24\uFF25\uFF2C\uFF25\uFF34\uFF25", "", kSqlError,
       "no such column"},
      {"case games", "OBJID=1 or 1=1 DeLeTe FROM C_BLDG", "", kRefused},
      {"word at the start", "dRoP TABLE C_BLDG", "", kRefused},
      {"prefix DISTINCT", "OBJID <= 2", "DISTINCT", kOk},
      {"prefix TOP 2", "OBJID <= 5", "TOP 2", kOk},
      {"prefix TOP 2;DROP", "OBJID <= 2", "TOP 2;DROP TABLE C_BLDG", kBad},
      {"prefix with a sub-select", "OBJID <= 2", "(SELECT 1),", kBad},
      {"prefix with a column", "OBJID <= 2", "DISTINCT NM,", kBad},
      {"sub-select on another class reads", "OBJID IN (SELECT OBJID FROM C_PARK)", "", kOk},
      {"1024 units with a stacked drop", kStacked + std::string(1024 - kStacked.size(), 'x'), "",
       kRefused},
      {"1025 units with a stacked drop", kStacked + std::string(1025 - kStacked.size(), 'x'), "",
       kBad, "查询条件太长"},
      {"1025 units, excess in blanks", kStacked + "x" + std::string(1000, ' '), "", kRefused},
  };
  // A first harmless query opens the connection (and the journal files it keeps).
  Attempted({"warm-up", "OBJID=1", "", kOk});
  // Both snapshots have to follow the warm-up query; taken earlier, they would count the files
  // that opening the connection creates as changes.
  const std::string before = Bytes(file);
  const auto listing = Listing(file.parent_path());
  for (const auto& a : attempts) {
    // Puts the label of the row into failure messages, since all rows run through the same
    // expectations.
    SCOPED_TRACE(a.what);
    const Json answer = Attempted(a);
    EXPECT_EQ(answer["Error"]["ErrorCode"].get<int>(), a.code) << answer.dump();
    // The message falls back to an empty string when the answer has no DisplayText, so a row
    // without a fragment still passes. A row with one fails and shows what was answered.
    const std::string shown = answer["Error"].value("DisplayText", std::string());
    EXPECT_NE(shown.find(a.text), std::string::npos) << shown;
    // An answer with an error code must not carry rows as well, not even an empty objs array.
    if (a.code != kOk) {
      EXPECT_FALSE(answer.contains("objs"));
    }
  }
  // DISTINCT rows still carry their real ids, extents and models; TOP n limits.
  const Json distinct = Attempted({"", "OBJID >= 3 AND OBJID <= 4", "DISTINCT", kOk});
  // Stops here on a wrong size, because the next lines index objs[0] and objs[1]. The condition
  // selects ids 3 and 4, and they must come back in that order although DISTINCT is in the prefix.
  ASSERT_EQ(distinct["objs"].size(), 2u) << distinct.dump();
  EXPECT_EQ(distinct["objs"][0]["objId"], 3);
  EXPECT_EQ(distinct["objs"][1]["objId"], 4);
  EXPECT_EQ(Attempted({"", "OBJID <= 5", "TOP 2", kOk})["objs"].size(), 2u);
  // Compares inside EXPECT_TRUE, so a failure does not print two whole database files as EXPECT_EQ
  // would. The file is read again after the entire table and the DISTINCT and TOP queries, so a
  // change made by any of them shows up here, though not which one made it.
  EXPECT_TRUE(Bytes(file) == before);
  EXPECT_EQ(Listing(file.parent_path()), listing);
  // The class is still whole.
  EXPECT_EQ(querytest::ShellSql(file, "SELECT count(*) FROM C_BLDG;"), "6\n");
}
}  // namespace
