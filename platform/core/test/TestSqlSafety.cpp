// Outside SQL: where clauses, prefixes and field lists of QueryRows and the texts of
// ReadOnlyQuery may only read, in one statement, within the time budget of each step; after each
// the database's bytes are unchanged and no file appeared. ExecuteSQL takes one statement and no
// attach, pragma, extension or transaction control.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "CoreTest.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the comparison exact, byte for byte. A file that cannot be opened reads as an
// empty string.
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A where clause whose recursive sub-select never ends.
constexpr const char16_t* kEndless =
    u"OBJID IN (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r "
    u"WHERE n < 0)";

// Each test gets a freshly written city.nkd and its own connection, so a test may change rows
// without affecting the next one. Run is the common path for the where, fields and prefix texts.
class SqlSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Folder("sql");
    nktest::SmallTileset(dir / "city.nkd");
    nktest::RegistryBuilder().DataSource("city", dir / "city.nkd").Database(5000, 200, 600).Apply();
    conn.reset(Connect("city"));
    ds.reset(conn->DS());
    table.reset(ds->OpenTable(u"C_BUILDING"));
    ASSERT_TRUE(table) << Status(ds.get());
  }
  void TearDown() override {
    // References go in the reverse order of opening, table before source before connection. Only
    // then is the pool asked to close what is idle, so that the next test, which writes the same
    // file name again, does not start on an old connection.
    table.reset();
    ds.reset();
    conn.reset();
    CConnectionPool::CreateInstance(true)->CloseIdle(0);
  }
  // Rows of a query, or -1 with the failing object's code in *code.
  int Run(const NkWChar* where, const NkWChar* fields, const NkWChar* prefix, int* code) {
    CNkQueryFilter f(where);
    f.SetQueryFields(fields);
    f.SetPrefixClause(prefix);
    CNkRef<CNkCursor> c(table->QueryRows(&f));
    // A text can be refused in two places. QueryRows may return null, and then the table holds the
    // code; or a cursor is made and fails while stepping, and then the cursor holds it. The
    // endless clause takes the second way.
    if (!c) {
      *code = table->GetErrorCode();
      return -1;
    }
    int n = 0;
    while (CNkRef<CNkRow>(c->NextRow())) ++n;
    *code = c->GetErrorCode();
    // NextRow returns null both at the end and on failure, so only the code tells them apart. Rows
    // counted before a failure are dropped and the answer is -1.
    return *code ? -1 : n;
  }
  fs::path dir;
  CNkRef<CNkThreadDBDataSource> conn;
  CNkRef<CNkDBDataSource> ds;
  CNkRef<CNkTable> table;
};

// The three texts are given to Run as they stand, an empty one meaning that part is not used. A
// row count of 0 or more goes with code 0, and -1 goes with the expected error code.
struct QueryCase {
  const char16_t* where;
  const char16_t* fields;
  const char16_t* prefix;
  int rows;  // -1: refused with code
  int code;
};

// The code shows who refused: a bad field list or prefix gives 5, while a bad where clause gives
// 403 for something forbidden or 13 when the database itself fails. The counts rest on six
// buildings, two of them in tile 150, which is why DISTINCT on TILE gives 5. The blob sizes are 64
// * 1024 * 1024 + 1 = 67108865, one byte over the default limit.
const QueryCase kQueries[] = {
    {u"", u"", u"", 6, 0},
    {u"OBJID = 1", u"", u"", 1, 0},
    {u"TILE = 150 order by NAME desc", u"NAME", u"", 2, 0},  // the caller's own order
    {u"NAME = 'B1'; DELETE FROM C_BUILDING", u"", u"", -1, 403},
    {u"1=1; ATTACH DATABASE 'x.db' AS x", u"", u"", -1, 403},
    {u"1=1; PRAGMA writable_schema = 1", u"", u"", -1, 403},
    {u"pragma table_info(C_BUILDING)", u"", u"", -1, 13},  // not a condition at all
    {u"OBJID IN (SELECT rowid FROM sqlite_master)", u"", u"", -1, 403},
    {u"OBJID IN (SELECT OBJID FROM NK_DATACLASS)", u"", u"", 2, 0},  // other tables may be read
    {u"load_extension('libx') IS NULL", u"", u"", -1, 403},
    // One argument answers a tokenizer's address; two install any 8 bytes as a tokenizer.
    {u"fts3_tokenizer('simple') IS NOT NULL", u"", u"", -1, 403},
    {u"FTS3_Tokenizer('simple', x'4141414141414141') IS NULL", u"", u"", -1, 403},
    {u"", u"NAME, fts3_tokenizer('porter')", u"", -1, 5},
    // Values past the length limit (64 MiB by default) are refused before they are made.
    {u"length(randomblob(67108865)) > 0", u"", u"", -1, 13},
    {u"length(printf('%.*c', 100000000, 'x')) > 0", u"", u"", 0, 0},  // cut to NULL at the limit
    {u"length(zeroblob(67108865)) > 0", u"", u"", -1, 13},
    {u"length(randomblob(1000)) = 1000", u"", u"", 6, 0},
    {u"\"nosuch\" IS NOT NULL", u"", u"", -1, 13},  // never a string that matches every row
    {kEndless, u"", u"", -1, 13},
    {u"", u"NAME,HEIGHT", u"", 6, 0},
    {u"", u"count(*)", u"", 1, 0},
    {u"", u"NAME; DROP TABLE C_BUILDING", u"", -1, 5},
    {u"", u"NAME, (SELECT 1)", u"", -1, 5},
    {u"", u"\"NAME\", HEIGHT", u"", 6, 0},
    {u"", u"\"NAME\"\" FROM x --\"", u"", -1, 5},
    {u"", u"TILE", u"DISTINCT", 5, 0},
    {u"", u"", u"TOP 2", 2, 0},
    {u"", u"", u"top  3", 3, 0},
    {u"", u"", u"TOP x", -1, 5},
    {u"", u"", u"DROP", -1, 5},
};

}  // namespace

TEST_F(SqlSafety, QueryTexts) {
  // Taken once, before the first case, so every case is held against the untouched file. All cases
  // share one table and connection, so the good ones that follow a refusal also show that the
  // refusal left both usable.
  const std::string before = Bytes(dir / "city.nkd");
  for (const auto& q : kQueries) {
    SCOPED_TRACE(U8(q.where) + " | " + U8(q.fields) + " | " + U8(q.prefix));
    int code = 0;
    EXPECT_EQ(Run(q.where, q.fields, q.prefix, &code), q.rows);
    EXPECT_EQ(code, q.code);
    EXPECT_EQ(Bytes(dir / "city.nkd"), before);
    EXPECT_FALSE(fs::exists(dir / "x.db"));
  }
}

TEST_F(SqlSafety, ReadOnlyQueries) {
  const std::string before = Bytes(dir / "city.nkd");
  struct {
    const char16_t* sql;
    int rows, code;
  } cases[] = {
      {u"SELECT NAME, HEIGHT FROM C_BUILDING WHERE HEIGHT > 25 ORDER BY HEIGHT", 4, 0},
      {u"SELECT NAME FROM C_BUILDING;", 6, 0},
      {u"DELETE FROM C_BUILDING", -1, 403},
      {u"SELECT 1; DELETE FROM C_BUILDING", -1, 403},
      {u"PRAGMA table_info(C_BUILDING)", -1, 403},
      {u"ATTACH DATABASE 'x.db' AS x", -1, 403},
      {u"SELECT load_extension('libx')", -1, 403},
      {u"SELECT * FROM sqlite_master", -1, 403},
      {u"BEGIN", -1, 403},
      {u"SELECT * FROM nosuch", -1, 13},
      {u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r",
       -1, 13},
  };
  // As in Run, the error sits on the source when no cursor was made and on the cursor when
  // stepping failed. The endless count(*) has to be stopped inside its first step, since it never
  // delivers a row.
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    CNkRef<CNkCursor> cur(ds->ReadOnlyQuery(c.sql));
    int rows = -1, code = cur ? 0 : ds->GetErrorCode();
    if (cur) {
      rows = 0;
      while (CNkRef<CNkRow>(cur->NextRow())) ++rows;
      code = cur->GetErrorCode();
      if (code) rows = -1;
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Bytes(dir / "city.nkd"), before);
    EXPECT_FALSE(fs::exists(dir / "x.db"));
  }
  // Columns by position, named as the query names them.
  CNkRef<CNkCursor> cur(
      ds->ReadOnlyQuery(u"SELECT NAME AS n, HEIGHT * 2 FROM C_BUILDING WHERE OBJID = 3"));
  CNkRef<CNkRow> row(cur->NextRow());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->GetFieldCount(), 2);
  EXPECT_EQ(U8(row->GetFieldName(0)), "n");
  double h = 0;
  // The second column is an expression without an alias, so it is read by position. Building 3 has
  // height 30, and 30 * 2 gives 60.
  EXPECT_TRUE(row->GetValue(1, &h));
  EXPECT_EQ(h, 60.0);
}

TEST_F(SqlSafety, TimeoutMessageAndCallerPauses) {
  // The recursion counts up from 1, so n < 0 never holds and the sub-select runs without yielding
  // anything. Opening the cursor still succeeds; the time budget is spent, and the error raised,
  // in the first NextRow.
  CNkQueryFilter endless(kEndless);
  CNkRef<CNkCursor> c(table->QueryRows(&endless));
  ASSERT_TRUE(c);
  EXPECT_EQ(CNkRef<CNkRow>(c->NextRow()).get(), nullptr);
  EXPECT_EQ(Status(c.get()), "13 查询超时");
  // Time spent between rows is the caller's: a slow reader is never cut off.
  CNkRef<CNkCursor> slow(table->QueryRows(nullptr));
  int n = 0;
  while (CNkRef<CNkRow>(slow->NextRow())) {
    ++n;
    // Sleeps follow rows 1 and 2 only, half a second in all, which is enough to show that pauses
    // are not counted without slowing the test much.
    if (n < 3) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(n, 6);
  EXPECT_EQ(slow->GetErrorCode(), 0);
}

TEST_F(SqlSafety, BindingsCarryValues) {
  CNkQueryFilter f(u"NAME = ? OR NAME = ?");
  // Pasted into the text, the second value would close the quote and make the condition true for
  // all six rows. Bound, it is just a name no building has, so only B2 matches and the count is 1.
  f.Bindings().Text(u"B2").Text(u"x' OR '1'='1");
  CNkRef<CNkCursor> c(table->QueryRows(&f));
  ASSERT_TRUE(c);
  int n = 0;
  while (CNkRef<CNkRow>(c->NextRow())) ++n;
  EXPECT_EQ(n, 1);
  CNkQueryFilter tooMany(u"NAME = ?");
  // Two values for one placeholder are an error, reported by QueryRows itself; the surplus value
  // is not silently ignored.
  tooMany.Bindings().Text(u"a").Text(u"b");
  EXPECT_EQ(CNkRef<CNkCursor>(table->QueryRows(&tooMany)).get(), nullptr);
  EXPECT_EQ(table->GetErrorCode(), 13);
}

TEST_F(SqlSafety, ExecuteSql) {
  CNkRef<CNkDataset> d(ds->OpenDataset());
  struct {
    const char16_t* sql;
    bool ok;
    int code;
  } cases[] = {
      {u"UPDATE C_BUILDING SET HEIGHT = HEIGHT + 1 WHERE OBJID = 1;  ", true,
       0},  // a trailing ';' is fine
      {u"UPDATE C_BUILDING SET HEIGHT = 0; DELETE FROM C_BUILDING", false, 403},
      {u"ATTACH DATABASE 'x.db' AS x", false, 403},
      {u"PRAGMA journal_mode = DELETE", false, 403},
      {u"SELECT load_extension('libx')", false, 403},
      {u"BEGIN", false, 403},  // the connection keeps its own transaction depth
      {u"UPDATE nosuch SET a = 1", false, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    // Codes stay on the objects until cleared. Without this a 403 left by one case could pass for
    // the result of the next.
    ds->ClearError();
    d->ClearError();
    EXPECT_EQ(ds->ExecuteSQL(c.sql), c.ok);
    EXPECT_EQ(ds->GetErrorCode(), c.code);
    EXPECT_EQ(d->GetErrorCode(), c.code) << "the dataset carries the error too";
  }
  // Reads the error left by the last case of the loop, so the missing-table case has to stay last.
  EXPECT_EQ(Status(ds.get()), "13 数据库操作失败：no such table: nosuch");
  CNkSqlBindings b;
  // Values fill the placeholders in the order they are added: 99.5 goes to HEIGHT and B3 to NAME.
  // Row 3 is then read back to show that the right building changed.
  b.Real(99.5).Text(u"B3");
  EXPECT_TRUE(ds->ExecuteSQL(u"UPDATE C_BUILDING SET HEIGHT = ? WHERE NAME = ?", b));
  CNkRef<CNkRow> r(table->GetRow(3));
  double h = 0;
  EXPECT_TRUE(r->GetValue(u"HEIGHT", &h));
  EXPECT_EQ(h, 99.5);
  EXPECT_FALSE(fs::exists(dir / "x.db"));
}

TEST_F(SqlSafety, NestedTransactions) {
  // Counts through the same source that holds the transaction, so rows not yet committed are
  // included. -1 remains if the value cannot be read.
  auto count = [&] {
    CNkRef<CNkCursor> c(ds->ReadOnlyQuery(u"SELECT count(*) FROM NK_DATAOPLOG"));
    CNkRef<CNkRow> r(c->NextRow());
    int32_t n = -1;
    r->GetValue(0, &n);
    return n;
  };
  EXPECT_TRUE(ds->CommitTransaction());  // nothing open: fine
  EXPECT_TRUE(ds->RollbackTransaction());
  ASSERT_TRUE(ds->BeginTransaction());
  ASSERT_TRUE(ds->ExecuteSQL(u"INSERT INTO NK_DATAOPLOG (DATE) VALUES (1)"));
  ASSERT_TRUE(ds->BeginTransaction());  // a savepoint
  ASSERT_TRUE(ds->ExecuteSQL(u"INSERT INTO NK_DATAOPLOG (DATE) VALUES (2)"));
  // The file starts with one log row; the inserts make it 2 and then 3, and undoing the savepoint
  // brings it back to 2 with the outer transaction still open.
  EXPECT_TRUE(ds->RollbackTransaction());  // only the inner row goes
  EXPECT_TRUE(ds->InTransaction());
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(ds->CommitTransactionRetain());
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(count(), 2);
}

TEST_F(SqlSafety, OutsideTextsCannotReachTheTokenizer) {
  // Both the installing and the reading form are refused here, on the two entry points that take
  // whole statements. Wrapping the call in hex() does not hide it.
  EXPECT_FALSE(ds->ExecuteSQL(u"SELECT fts3_tokenizer('simple', x'4141414141414141')"));
  EXPECT_EQ(ds->GetErrorCode(), 403);
  CNkRef<CNkCursor> c(ds->ReadOnlyQuery(u"SELECT hex(fts3_tokenizer('simple'))"));
  EXPECT_EQ(c.get(), nullptr);
  EXPECT_EQ(ds->GetErrorCode(), 403);
}

TEST_F(SqlSafety, LengthLimitIsASetting) {
  // 2097152 bytes is 2 MiB: under the default limit, so all six rows match, but over the 1 MiB (1
  // << 20) set further down, so the same clause then fails.
  const NkWChar* kTwoMiB = u"length(randomblob(2097152)) > 0";
  int code = 0;
  EXPECT_EQ(Run(kTwoMiB, u"", u"", &code), 6);
  // The old references and idle connections must go before the registry changes, or the second
  // half could run on a connection opened under the old limit.
  table.reset();
  ds.reset();
  conn.reset();
  CConnectionPool::CreateInstance(true)->CloseIdle(0);
  nktest::RegistryBuilder()
      .DataSource("city", dir / "city.nkd")
      .Database(5000, 200, 600)
      .MaxValueBytes(1u << 20)
      .Apply();
  conn.reset(Connect("city"));
  ds.reset(conn->DS());
  table.reset(ds->OpenTable(u"C_BUILDING"));
  ASSERT_TRUE(table);
  EXPECT_EQ(Run(kTwoMiB, u"", u"", &code), -1);
  EXPECT_EQ(code, 13);
  // The core's own reads of the smaller rows still work.
  EXPECT_EQ(Run(u"", u"", u"", &code), 6);
  // The limit holds for values being written as well as for those in a condition.
  EXPECT_FALSE(ds->ExecuteSQL(u"UPDATE C_BUILDING SET NAME = randomblob(2097152) WHERE OBJID = 1"));
  EXPECT_EQ(ds->GetErrorCode(), 13);
}
