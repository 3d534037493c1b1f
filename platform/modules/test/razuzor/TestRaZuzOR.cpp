// libRaZuzOR.so as the place search sees it: connections by ODBC connection string, statements
// with and without bound texts, rows read by field name, diagnostics, and object lifetimes.
// The sqlite3 shell on the same file is the reference for which rows a statement answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RaZuzORApi.h"
#include "nkcore/testkit/PlacesOdbcFixture.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/TempFolder.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsModule.h"

namespace {

// Both entry points are looked up at run time, so the tests have no link-time tie to the library.
// A pointer stays null when the module or its symbol is not found, which the tests assert on
// before calling through it.
struct Module {
  NkConnectionOleDBFn connect = nullptr;
  NkGetOleDBSessionFn session = nullptr;
};

// Loads the module on the first call and keeps the result for the whole run, so all tests share
// one loaded copy. A failed load is remembered too and is not tried again.
const Module& Rz() {
  static const Module m = [] {
    Module r;
    // The address of nkFreeMem tells which folder holds the binary that defines it; the module is
    // expected beside it. ModuleFolderOf ends the folder with "/", so the name can be appended
    // directly.
    const std::string folder = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&nkFreeMem));
    if (void* h = nkos::LoadModule(folder + kRaZuzORModuleName)) {
      r.connect =
          reinterpret_cast<NkConnectionOleDBFn>(nkos::GetModuleSymbol(h, kNkConnectionOleDBSymbol));
      r.session =
          reinterpret_cast<NkGetOleDBSessionFn>(nkos::GetModuleSymbol(h, kNkGetOleDBSessionSymbol));
    }
    return r;
  }();
  return m;
}

// The objects are reference counted: a Ref gives back its one reference through Release and must
// not delete the object itself.
struct Releaser {
  void operator()(IRzObject* o) const {
    if (o != nullptr) o->Release();
  }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

std::u16string U(const std::string& s) {
  return NkStringUtils::FromUtf8(s);
}

// Runs the statement in a separate sqlite3 process and returns its output, one line per row, or ""
// when the process cannot start. The statement stands in double quotes on the command line, so it
// may hold single quotes but no double quote, dollar sign or backtick.
std::string ShellLines(const std::filesystem::path& file, const std::string& sql) {
  const std::string cmd = "sqlite3 -batch -noheader '" + file.string() + "' \"" + sql + "\"";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

// Walks the rowset to its end, so it can be used once per rowset. It builds the same text as the
// shell: "西湖" followed by a NULL gives "西湖\n\n".
std::string Names(IRzRowset* rows) {
  std::string out;
  for (; !rows->IsEnd(); rows->MoveNext()) {
    NkWChar* name = nullptr;
    // The statements select NAME, so this lower-case lookup also relies on field names matching
    // without regard to case.
    if (rows->GetText(u"name", &name) != 0) {
      out += NkStringUtils::ToUtf8(name) + "\n";
      // The text belongs to the caller and has to go back through nkFreeMem, once per successful
      // GetText.
      nkFreeMem(name);
    } else {
      out += "\n";  // the shell prints a NULL as an empty line
    }
  }
  return out;
}

class RaZuzOR : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Rz().connect, nullptr);
    ASSERT_NE(Rz().session, nullptr);
    source.reset(Rz().connect(places.ConnectionString().c_str()));
    ASSERT_NE(source, nullptr);
    session.reset(Rz().session(source.get()));
    ASSERT_NE(session, nullptr);
  }
  // Members are destroyed in reverse order: session, then source, then the database, and the
  // folder that holds it last.
  nktest::TempFolder folder;
  nktest::PlacesOdbcFixture places{folder.Path()};
  Ref<IRzDataSource> source;
  Ref<IRzSession> session;
};

TEST_F(RaZuzOR, LikeAnswersTheRowsTheShellAnswers) {
  // These patterns are pasted into the SQL, so the quote in O'Brien is already doubled.
  const std::string likes[] = {"%湖%", "%O''Brien%", "%", "%nothing%"};
  for (const std::string& like : likes) {
    SCOPED_TRACE(like);
    const std::string sql = "select NAME from places where NAME like '" + like + "'";
    Ref<IRzRowset> rows(session->ExecuteQuery(U(sql).c_str(), 4096));
    // A statement that matches no row must still give a rowset; null is kept for failure.
    ASSERT_NE(rows, nullptr) << session->GetLastErrorA();
    EXPECT_EQ(Names(rows.get()), ShellLines(places.File(), sql));
  }
}

TEST_F(RaZuzOR, BoundTextsAreValuesNeverSql) {
  ASSERT_NE(session->CanBindParameters(), 0);
  const std::string texts[] = {"%湖%", "%O'Brien%", "%' or '1'='1%", "%'; drop table places; --%"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::u16string bound = U(text);
    // The array holds only a pointer into bound, so bound has to stay alive and unchanged until
    // the query has been made.
    const NkWChar* values[] = {bound.c_str()};
    Ref<IRzRowset> rows(
        session->ExecuteBoundQuery(u"select NAME from places where NAME like ?", values, 1, 4096));
    ASSERT_NE(rows, nullptr) << session->GetLastErrorA();
    std::string literal;
    // The shell has no bound values here, so the same text is turned into an SQL literal by
    // doubling each quote: %O'Brien% becomes %O''Brien%.
    for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
    EXPECT_EQ(Names(rows.get()), ShellLines(places.File(),
                                            "select NAME from places where NAME "
                                            "like '" +
                                                literal + "'"));
  }
  // Had the drop text run as SQL, the table would be gone; all six rows are still counted from
  // outside the session.
  EXPECT_EQ(ShellLines(places.File(), "select count(*) from places"), "6\n");
}

TEST_F(RaZuzOR, FieldsByNameAsTextAndNumber) {
  Ref<IRzRowset> rows(session->ExecuteQuery(
      u"select NAME, LON, LAT, Z, XY from places where NAME = '东湖公园'", 4096));
  ASSERT_NE(rows, nullptr) << session->GetLastErrorA();
  ASSERT_EQ(rows->IsEnd(), 0);
  // The -7 is a marker no lookup should produce, so a failed GetNumber that writes to its output
  // shows up.
  double lon = 0, lat = 0, z = -7;
  EXPECT_NE(rows->GetNumber(u"lon", &lon), 0);  // a number stored as text
  EXPECT_DOUBLE_EQ(lon, 114.41);
  EXPECT_NE(rows->GetNumber(u"LAT", &lat), 0);
  EXPECT_DOUBLE_EQ(lat, 30.55);
  EXPECT_EQ(rows->GetNumber(u"Z", &z), 0);  // NULL leaves the value alone
  EXPECT_EQ(z, -7);
  EXPECT_EQ(rows->GetNumber(u"XY", &z), 0);  // "114.41,30.55,21" is not one number
  EXPECT_EQ(rows->GetNumber(u"nosuch", &z), 0);
  EXPECT_EQ(z, -7);
  // Starting from a non-null pointer proves that the failed GetText itself stores null.
  NkWChar* text = reinterpret_cast<NkWChar*>(1);
  EXPECT_EQ(rows->GetText(u"Z", &text), 0);
  EXPECT_EQ(text, nullptr);
  // Reading a field must not use it up: the second pass expects the whole text again, in a buffer
  // that is freed separately.
  for (int twice = 0; twice < 2; ++twice) {
    ASSERT_NE(rows->GetText(u"xy", &text), 0);
    EXPECT_EQ(NkStringUtils::ToUtf8(text), "114.41,30.55,21");
    nkFreeMem(text);
  }
  rows->MoveNext();
  EXPECT_NE(rows->IsEnd(), 0);
  rows->MoveNext();  // past the end stays at the end
  EXPECT_NE(rows->IsEnd(), 0);
  EXPECT_EQ(rows->GetText(u"NAME", &text), 0);
}

TEST_F(RaZuzOR, LongTextsArriveWhole) {
  // The text is 20001 UTF-16 units long, and the non-ASCII character at the very end shows that
  // neither the tail nor its encoding is lost.
  const std::string long_text(20000, 'q');
  Ref<IRzRowset> rows(session->ExecuteQuery(U("select '" + long_text + "湖' as T").c_str(), 4096));
  ASSERT_NE(rows, nullptr) << session->GetLastErrorA();
  NkWChar* text = nullptr;
  ASSERT_NE(rows->GetText(u"t", &text), 0);
  EXPECT_EQ(NkStringUtils::ToUtf8(text), long_text + "湖");
  nkFreeMem(text);
}

TEST_F(RaZuzOR, MaxRowsCapsTheRowset) {
  // The last argument limits the rows: with six in the table and a cap of 2, the query succeeds
  // and simply ends early.
  Ref<IRzRowset> rows(session->ExecuteQuery(u"select NAME from places", 2));
  ASSERT_NE(rows, nullptr);
  int n = 0;
  for (; !rows->IsEnd(); rows->MoveNext()) ++n;
  EXPECT_EQ(n, 2);
}

TEST_F(RaZuzOR, FailedStatementKeepsTheDriverDiagnostic) {
  // Before any failure the text is empty rather than null, so callers may print it unchecked.
  EXPECT_STREQ(session->GetLastErrorA(), "");
  EXPECT_EQ(session->ExecuteQuery(u"select nosuch from places", 4096), nullptr);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // SQLSTATE in brackets comes first.
  EXPECT_EQ(std::string(session->GetLastErrorA()).rfind("[HY000] ", 0), 0u)
      << session->GetLastErrorA();
  EXPECT_NE(std::string(session->GetLastErrorA()).find("no such column: nosuch"),
            std::string::npos);
  // The session stays usable and the next success clears the text.
  Ref<IRzRowset> rows(session->ExecuteQuery(u"select NAME from places", 4096));
  EXPECT_NE(rows, nullptr);
  EXPECT_STREQ(session->GetLastErrorA(), "");
  EXPECT_EQ(session->ExecuteQuery(nullptr, 4096), nullptr);
}

TEST_F(RaZuzOR, ObjectsOutliveTheReleaseOfWhatMadeThem) {
  // The rowset holds the session and the session the data source: released first, they stay
  // alive until the rowset goes (ASan sees any use after free or double free).
  Ref<IRzRowset> rows(session->ExecuteQuery(u"select NAME from places", 4096));
  ASSERT_NE(rows, nullptr);
  // This drops only the test's own references, the session's before the source's; the walk below
  // then still has to reach every row.
  session.reset();
  source.reset();
  int n = 0;
  for (; !rows->IsEnd(); rows->MoveNext()) ++n;
  EXPECT_EQ(n, 6);
}

TEST(RaZuzORConnect, BadConnectionsAnswerNullAndNeverLogThePassword) {
  ASSERT_NE(Rz().connect, nullptr);
  nktest::TempFolder folder;
  const std::string log = (folder / "debug.log").string();
  // SetDebugSink does nothing when NORKA_DEBUG_LOG is set, so this test needs that variable unset
  // to find its log file.
  nkos::SetDebugSink(log);
  const std::string secret = "Secr3t-Pa55";
  const std::string strings[] = {
      "DRIVER=/no/such/driver.so;Database=x.db;PWD=" + secret,
      "DSN=nosuchdsn;UID=u;PWD=" + secret,
      "",
  };
  for (const std::string& s : strings) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Rz().connect(s.c_str()), nullptr);
  }
  EXPECT_EQ(Rz().connect(nullptr), nullptr);
  EXPECT_EQ(Rz().session(nullptr), nullptr);
  // Switching the sink off closes the log before it is read and before its folder goes away.
  nkos::SetDebugSink("");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Finding the failure message first proves that logging took place; without it, the missing
  // password below would prove nothing.
  EXPECT_NE(text.str().find("RaZuzOR: the database connection failed"), std::string::npos);
  EXPECT_EQ(text.str().find(secret), std::string::npos) << text.str();
}

TEST(RaZuzORConnect, ChineseFolderNamesInTheDatabasePath) {
  ASSERT_NE(Rz().connect, nullptr);
  nktest::TempFolder folder;
  // The folder has to exist before the fixture puts its database there.
  std::filesystem::create_directories(folder / "地名库");
  nktest::PlacesOdbcFixture places(folder / "地名库");
  // The A form takes the ANSI code page; with UTF-8 as that page the text passes as it is.
  Ref<IRzDataSource> source(Rz().connect(
      NkStringUtils::ToAnsi(NkStringUtils::FromUtf8(places.ConnectionString())).c_str()));
  ASSERT_NE(source, nullptr);
  Ref<IRzSession> session(Rz().session(source.get()));
  Ref<IRzRowset> rows(session->ExecuteQuery(u"select NAME from places where NAME like '%西%'", 9));
  ASSERT_NE(rows, nullptr) << session->GetLastErrorA();
  EXPECT_EQ(Names(rows.get()), "西湖\n");
}

}  // namespace
