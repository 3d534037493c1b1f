// Rows: the conversion of every stored class to every asked type, fixed-size text buffers,
// writing back only what changed, rows that may not be written back, new rows.
#include <cmath>

#include "CoreTest.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Folder("rows");
    nktest::ModelDbBuilder b(dir / "v.nkd");
    // X has no declared type, so SQLite keeps each literal in the storage class it was written in:
    // '42' stays text and 2.7 stays real.
    b.Sql("CREATE TABLE V (OBJID INTEGER PRIMARY KEY, X)");
    const char* values[] = {"NULL", "5",    "-2147483648", "3000000000", "2.7",         "-2.7",
                            "1e10", "'42'", "'-7'",        "'4.5'",      "'1e3'",       "'abc'",
                            "' 7'", "''",   "x'0001'",     "'inf'",      "2147483647.9"};
    // Ids follow the order of the list, NULL being 1 and '4.5' being 10, and kConversions refers
    // to the values by these ids. A value put in the middle shifts the ids after it.
    int id = 1;
    for (const char* v : values)
      b.Sql("INSERT INTO V VALUES (" + std::to_string(id++) + ", " + v + ")");
    b.Class(1, "THING", "物", std::nullopt, {{"HEIGHT", "高", "", 3}, {"LABEL", "", "", 4, 16}});
    nktest::ObjectSpec o;
    o.id = 1;
    o.name = "first";
    o.attrs["HEIGHT"] = 2.5;
    o.attrs["LABEL"] = std::string("a\U0001F600b");
    b.Object(1, o);
    // Counts which columns each UPDATE names.
    b.Sql("CREATE TABLE UPD (COL TEXT)");
    // SQLite fires such a trigger when the column is in the SET list, even if its value stays the
    // same, so the log also shows a column written back needlessly. Inserts do not fire it.
    for (const char* col : {"NAME", "HEIGHT", "LABEL"})
      b.Sql(std::string("CREATE TRIGGER UPD_") + col + " AFTER UPDATE OF " + col +
            " ON C_THING BEGIN INSERT INTO UPD VALUES ('" + col + "'); END");
    b.Write();
    nktest::RegistryBuilder().DataSource("v", dir / "v.nkd").Apply();
    conn.reset(Connect("v"));
    ds.reset(conn->DS());
  }
  // References go before the connection they came from, and idle connections are closed last, when
  // the fixture holds none any more.
  void TearDown() override {
    ds.reset();
    conn.reset();
    CConnectionPool::CreateInstance(true)->CloseIdle(0);
  }
  // Gives the log of the updates since SetUp, sorted by column. Nothing clears it, so a second
  // write of HEIGHT would read HEIGHT,HEIGHT. Over an empty log group_concat gives NULL, the
  // conversion leaves s as it was, and the result is an empty string.
  std::string Updated() {
    CNkRef<CNkCursor> c(ds->ReadOnlyQuery(
        u"SELECT group_concat(COL, ',') FROM (SELECT COL FROM UPD ORDER BY COL)"));
    CNkRef<CNkRow> r(c->NextRow());
    CNkString s;
    r->GetValue(0, s);
    return U8(s.c_str());
  }
  fs::path dir;
  CNkRef<CNkThreadDBDataSource> conn;
  CNkRef<CNkDBDataSource> ds;
};

struct Conversion {
  int id;
  const char* stored;
  bool isNull;
  const char* asInt;     // nullptr: false
  const char* asDouble;  // nullptr: false
  const char* asText;    // nullptr: false
  bool asBlob;
};

const Conversion kConversions[] = {
    {1, "NULL", true, nullptr, nullptr, nullptr, false},
    {2, "5", false, "5", "5", "5", false},
    {3, "-2147483648", false, "-2147483648", "-2147483648", "-2147483648", false},
    {4, "3000000000", false, nullptr, "3000000000", "3000000000", false},  // beyond int32
    {5, "2.7", false, "2", "2.7", "2.7", false},                           // truncated toward zero
    {6, "-2.7", false, "-2", "-2.7", "-2.7", false},
    {7, "1e10", false, nullptr, "10000000000", "1e+10", false},
    {8, "'42'", false, "42", "42", "42", false},
    {9, "'-7'", false, "-7", "-7", "-7", false},
    {10, "'4.5'", false, nullptr, "4.5", "4.5", false},  // only a whole int32 text reads as int
    {11, "'1e3'", false, nullptr, "1000", "1e3", false},
    {12, "'abc'", false, nullptr, nullptr, "abc", false},
    {13, "' 7'", false, nullptr, nullptr, " 7", false},  // the whole text must be the number
    {14, "''", false, nullptr, nullptr, "", false},
    {15, "x'0001'", false, nullptr, nullptr, nullptr, true},
    {16, "'inf'", false, nullptr, nullptr, "inf", false},
    {17, "2147483647.9", false, "2147483647", "2147483647.9", "2147483647.9", false},
};

}  // namespace

TEST_F(Rows, ConversionTable) {
  CNkRef<CNkTable> t(ds->OpenTable(u"v"));  // table names ignore case
  ASSERT_TRUE(t) << Status(ds.get());
  EXPECT_EQ(U8(t->TableName()), "V");
  for (const auto& c : kConversions) {
    SCOPED_TRACE(c.stored);
    CNkRef<CNkRow> r(t->GetRow(static_cast<uint32_t>(c.id)));
    ASSERT_TRUE(r);
    const int x = r->GetFieldIndex(u"x");
    ASSERT_EQ(x, 1);
    EXPECT_EQ(r->IsNull(x), c.isNull);
    int32_t i = 0;
    double d = 0;
    CNkString s;
    EXPECT_EQ(r->GetValue(x, &i), c.asInt != nullptr);
    if (c.asInt) {
      EXPECT_EQ(std::to_string(i), c.asInt);
    }
    EXPECT_EQ(r->GetValue(x, &d), c.asDouble != nullptr);
    if (c.asDouble) {
      EXPECT_EQ(d, std::stod(c.asDouble));
    }
    EXPECT_EQ(r->GetValue(x, s), c.asText != nullptr);
    if (c.asText) {
      EXPECT_EQ(U8(s.c_str()), c.asText);
    }
    // GetValue hands over a reference that the caller must release. The first byte of the stored
    // blob is zero, so a length of 2 shows that it is not measured like a terminated string.
    CNkBlob* blob = nullptr;
    EXPECT_EQ(r->GetValue(x, &blob), c.asBlob);
    if (blob) {
      EXPECT_EQ(blob->GetLength(), 2u);
      blob->Release();
    }
  }
  // A bad index or name reads as NULL and converts to nothing.
  CNkRef<CNkRow> r(t->GetRow(2));
  // Row 2 holds 5, which does convert to an int, so a false below is due to the index or the name
  // alone.
  int32_t i = 0;
  EXPECT_TRUE(r->IsNull(7));
  EXPECT_TRUE(r->IsNull(-1));
  EXPECT_FALSE(r->GetValue(7, &i));
  EXPECT_FALSE(r->GetValue(u"nosuch", &i));
  EXPECT_EQ(r->GetFieldName(9), nullptr);
  EXPECT_EQ(r->GetId(), 2u);
  // Missing rows.
  EXPECT_EQ(CNkRef<CNkRow>(t->GetRow(99)).get(), nullptr);
  EXPECT_EQ(Status(t.get()), "2 未发现记录 99（V）");
  EXPECT_EQ(CNkRef<CNkTable>(ds->OpenTable(u"nosuch")).get(), nullptr);
  EXPECT_EQ(Status(ds.get()), "2 未发现表 nosuch");
}

// The capacity counts UTF-16 units and includes the terminator. With 4 there is room for three
// units, the a and the whole pair; with 3 only half the pair would fit, so the text ends after the
// a. With 0 not even the terminator fits, and the call fails.
TEST_F(Rows, FixedBuffersNeverSplitAPair) {
  CNkRef<CNkTable> t(ds->OpenTable(u"C_THING"));
  CNkRef<CNkRow> r(t->GetRow(1));
  const int label = r->GetFieldIndex(u"LABEL");
  struct {
    int capacity;
    bool ok;
    std::u16string text;
  } cases[] = {
      {0, false, u""},
      {1, true, u""},
      {2, true, u"a"},
      {3, true, u"a"},  // the pair does not fit: cut before it
      {4, true, u"a\U0001F600"},
      {5, true, u"a\U0001F600b"},
      {64, true, u"a\U0001F600b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    NkWChar buf[64];
    // The mark shows up if a call answers true without writing; at capacity 1 the terminator must
    // replace it.
    buf[0] = u'#';
    EXPECT_EQ(r->GetValue(label, buf, c.capacity), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::u16string(buf), c.text);
    }
  }
  CNkString whole;
  EXPECT_TRUE(r->GetValue(u"LABEL", whole));
  EXPECT_EQ(whole.GetLength(), 4);
}

TEST_F(Rows, UpdateWritesOnlyChangedColumns) {
  CNkRef<CNkTable> t(ds->OpenTable(u"C_THING"));
  CNkRef<CNkRow> r(t->GetRow(1));
  EXPECT_TRUE(t->UpdateRow(r.get()));  // nothing changed: no statement at all
  EXPECT_EQ(Updated(), "");
  EXPECT_TRUE(r->SetValue(u"HEIGHT", 7.25));
  EXPECT_TRUE(t->UpdateRow(r.get())) << Status(t.get());
  EXPECT_EQ(Updated(), "HEIGHT");
  // The successful update must clear the change marks of the row, or the log would now hold HEIGHT
  // twice.
  EXPECT_TRUE(t->UpdateRow(r.get()));  // written once, then clean again
  EXPECT_EQ(Updated(), "HEIGHT");
  EXPECT_TRUE(r->SetValue(u"label", u"new"));
  EXPECT_TRUE(r->SetNull(u"NAME"));
  EXPECT_TRUE(t->UpdateRow(r.get()));
  // HEIGHT is still there once, from the first write: this update names just the two columns set
  // since then.
  EXPECT_EQ(Updated(), "HEIGHT,LABEL,NAME");  // in name order
  CNkRef<CNkRow> again(t->GetRow(1));
  double h = 0;
  EXPECT_TRUE(again->GetValue(u"HEIGHT", &h));
  EXPECT_EQ(h, 7.25);
  EXPECT_TRUE(again->IsNull(u"NAME"));
  EXPECT_FALSE(r->SetValue(u"NOSUCH", 1));
  EXPECT_EQ(Status(r.get()), "5 字段 NOSUCH 不存在");
}

// A row of RowOfId reads nothing until asked; its update finds out whether the id names a row.
TEST_F(Rows, RowOfIdLearnsAtItsUpdateWhetherTheRowExists) {
  CNkRef<CNkTable> t(ds->OpenTable(u"C_THING"));
  CNkRef<CNkRow> r(t->RowOfId(1));
  ASSERT_TRUE(r) << Status(t.get());
  EXPECT_TRUE(t->UpdateRow(r.get())) << Status(t.get());  // nothing changed, the row is there
  CNkString label;
  EXPECT_TRUE(r->GetValue(u"LABEL", label));  // read when asked
  EXPECT_EQ(U8(label.c_str()), "a\U0001F600b");
  EXPECT_TRUE(r->SetValue(u"HEIGHT", 9.5));
  EXPECT_FALSE(r->SetValue(u"NOSUCH", 1));
  EXPECT_EQ(Status(r.get()), "5 字段 NOSUCH 不存在");
  // The refused SetValue in between does not spoil the row: the pending HEIGHT is still written.
  EXPECT_TRUE(t->UpdateRow(r.get())) << Status(t.get());
  EXPECT_EQ(Updated(), "HEIGHT");
  double h = 0;
  EXPECT_TRUE(CNkRef<CNkRow>(t->GetRow(1))->GetValue(u"HEIGHT", &h));
  EXPECT_EQ(h, 9.5);

  CNkRef<CNkRow> none(t->RowOfId(99));
  ASSERT_TRUE(none);
  EXPECT_FALSE(t->UpdateRow(none.get()));  // nothing changed still asks
  EXPECT_EQ(Status(t.get()), "2 未发现记录 99（C_THING）");
  // With a change pending the update must end in the same status as without one, so a caller can
  // treat a missing row the same way in both cases.
  EXPECT_TRUE(none->SetValue(u"HEIGHT", 1.0));
  EXPECT_FALSE(t->UpdateRow(none.get()));
  EXPECT_EQ(Status(t.get()), "2 未发现记录 99（C_THING）");
  EXPECT_EQ(Updated(), "HEIGHT");  // no statement wrote anything
  EXPECT_TRUE(t->HasRow(1));
  EXPECT_FALSE(t->HasRow(99));
  EXPECT_EQ(t->GetErrorCode(), 2);
}

TEST_F(Rows, RowsThatMayNotBeWrittenBack) {
  CNkRef<CNkTable> t(ds->OpenTable(u"C_THING"));
  CNkRef<CNkTable> other(ds->OpenTable(u"V"));
  CNkRef<CNkCursor> c(t->QueryRows(nullptr, true));
  CNkRef<CNkRow> readOnly(c->NextRow());
  ASSERT_TRUE(readOnly);
  readOnly->SetValue(u"HEIGHT", 1.0);
  EXPECT_FALSE(t->UpdateRow(readOnly.get()));
  EXPECT_EQ(Status(t.get()), "5 该行不可写回");
  // Id 2 exists in V but not in C_THING. The answer is 5 and not the 2 of a missing record, so the
  // row is turned down for its table and not for its id.
  CNkRef<CNkRow> foreign(other->GetRow(2));
  foreign->SetValue(u"X", 6);
  EXPECT_FALSE(t->UpdateRow(foreign.get()));
  EXPECT_EQ(t->GetErrorCode(), 5);
  EXPECT_FALSE(t->UpdateRow(nullptr));
  EXPECT_EQ(Updated(), "");
  // A writable cursor's rows go back.
  CNkRef<CNkCursor> w(t->QueryRows(nullptr, false));
  CNkRef<CNkRow> row(w->NextRow());
  row->SetValue(u"HEIGHT", 3.0);
  EXPECT_TRUE(t->UpdateRow(row.get())) << Status(t.get());
  EXPECT_EQ(Updated(), "HEIGHT");
}

TEST_F(Rows, InsertGivesTheNewId) {
  CNkRef<CNkTable> t(ds->OpenTable(u"C_THING"));
  CNkRef<CNkRow> r(t->CreateRowBuffer());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsNull(u"NAME"));
  r->SetValue(u"NAME", u"second");
  r->SetValue(u"HEIGHT", 1);
  EXPECT_FALSE(t->UpdateRow(r.get()));  // a buffer is inserted, not updated
  ASSERT_TRUE(t->InsertRow(r.get())) << Status(t.get());
  // InsertRow writes the new id back into the buffer, where both GetId and the OBJID column give
  // it. Object 1 is there already, so the id is 2.
  EXPECT_EQ(r->GetId(), 2u);
  int32_t id = 0;
  EXPECT_TRUE(r->GetValue(u"OBJID", &id));
  EXPECT_EQ(id, 2);
  // After the insert the buffer counts as a row of the table: a second insert is refused, and
  // later changes go through UpdateRow.
  EXPECT_FALSE(t->InsertRow(r.get()));  // already in the table
  r->SetValue(u"LABEL", u"then updated");
  EXPECT_TRUE(t->UpdateRow(r.get()));
  CNkRef<CNkRow> back(t->GetRow(2));
  CNkString s;
  EXPECT_TRUE(back->GetValue(u"LABEL", s));
  EXPECT_EQ(U8(s.c_str()), "then updated");
  // A buffer with nothing set still makes a row.
  CNkRef<CNkRow> empty(t->CreateRowBuffer());
  EXPECT_TRUE(t->InsertRow(empty.get())) << Status(t.get());
  // The refused second insert used up no id, so this row gets 3.
  EXPECT_EQ(empty->GetId(), 3u);
}
