// Blobs: incremental reads at the sizes the tile service's blob reader meets, a row rewritten
// under an open blob, memory blobs, blobs as values.
#include "CoreTest.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

// Runs blob reads and writes against a database with one table, rebuilt before each test. Put
// stores bytes through a memory blob bound to INSERT OR REPLACE. BlobOf fetches a row and hands
// out its DATA blob, which the tests then drain with GetData. Pattern makes byte i equal to i * 31
// + seed modulo 256, so bytes from another offset or another row show up in the comparisons.
// Objects returned as raw pointers are put into a CNkRef, which releases them.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + seed);
  return v;
}

class Blobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Folder("blobs");
    nktest::ModelDbBuilder(dir / "b.nkd")
        .Sql("CREATE TABLE B (OBJID INTEGER PRIMARY KEY, DATA BLOB)")
        .Write();
    nktest::RegistryBuilder().DataSource("b", dir / "b.nkd").Apply();
    conn.reset(Connect("b"));
    ds.reset(conn->DS());
    table.reset(ds->OpenTable(u"B"));
    ASSERT_TRUE(table);
  }
  void TearDown() override {
    // The table goes before its data source and that before the connection, and the pool is asked
    // to close idle connections last, when this fixture no longer holds one.
    table.reset();
    ds.reset();
    conn.reset();
    CConnectionPool::CreateInstance(true)->CloseIdle(0);
  }
  void Put(int id, const std::vector<uint8_t>& bytes) {
    CNkRef<CNkBlob> m(table->CreateBlob());
    // For an empty vector data() may be null, so AddData has to accept null with length 0. A
    // failed ASSERT here leaves Put but not the calling test.
    ASSERT_TRUE(m->AddData(bytes.data(), static_cast<uint32_t>(bytes.size())));
    CNkSqlBindings b;
    b.Int(id).Blob(m.get());
    ASSERT_TRUE(ds->ExecuteSQL(u"INSERT OR REPLACE INTO B VALUES (?, ?)", b)) << Status(ds.get());
  }
  // The row reference ends with this call, so the blob must outlive its row. The caller takes over
  // the returned pointer, which is null when the row or value could not be had.
  CNkBlob* BlobOf(int id) {
    CNkRef<CNkRow> r(table->GetRow(static_cast<uint32_t>(id)));
    CNkBlob* b = nullptr;
    EXPECT_TRUE(r && r->GetValue(u"DATA", &b));
    return b;
  }
  fs::path dir;
  CNkRef<CNkThreadDBDataSource> conn;
  CNkRef<CNkDBDataSource> ds;
  CNkRef<CNkTable> table;
};

}  // namespace

TEST_F(Blobs, ReadsInPieces) {
  // The sizes sit around one full read of 102400 bytes. 204801 needs three reads at that room,
  // 102400 + 102400 + 1, before the one that returns 0.
  const size_t sizes[] = {0, 1, 102399, 102400, 102401, 204801};
  for (size_t size : sizes) {
    const std::vector<uint8_t> want = Pattern(size, static_cast<uint8_t>(size));
    Put(1, want);
    for (int room : {1, 102400}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, room " + std::to_string(room));
      CNkRef<CNkBlob> b(BlobOf(1));
      ASSERT_TRUE(b);
      EXPECT_EQ(b->GetLength(), size);
      std::vector<uint8_t> got, buf(static_cast<size_t>(room));
      int n;
      // n keeps the last result after the loop, which tells the end of the data (0) from a failure
      // (-1).
      while ((n = b->GetData(buf.data(), room)) > 0)
        got.insert(got.end(), buf.begin(), buf.begin() + n);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(got, want);
      // An empty blob also returns 0, but leaves error 16 behind; a blob read to its end leaves no
      // error.
      if (size == 0) {
        EXPECT_EQ(Status(b.get()), "16 数据为空");
      } else {
        EXPECT_EQ(b->GetErrorCode(), 0);
      }
      EXPECT_EQ(b->GetData(buf.data(), room), 0);  // stays at its end
    }
  }
}

TEST_F(Blobs, RowRewrittenUnderAnOpenBlob) {
  Put(4, Pattern(5000, 1));
  CNkRef<CNkBlob> b(BlobOf(4));
  uint8_t buf[100];
  ASSERT_EQ(b->GetData(buf, 100), 100);
  ASSERT_TRUE(ds->ExecuteSQL(u"UPDATE B SET DATA = x'00' WHERE OBJID = 4")) << Status(ds.get());
  // With 100 of 5000 bytes read, the rest of the old value is gone. The read must fail instead of
  // mixing old and new bytes.
  EXPECT_EQ(b->GetData(buf, 100), -1);
  EXPECT_EQ(b->GetErrorCode(), 13);
  // A fresh blob reads the new value.
  CNkRef<CNkBlob> fresh(BlobOf(4));
  EXPECT_EQ(fresh->GetLength(), 1u);
}

TEST_F(Blobs, WritesElsewhereLeaveAnOpenBlobReading) {
  Put(4, Pattern(5000, 1));
  CNkRef<CNkBlob> b(BlobOf(4));
  std::vector<uint8_t> got(5000);
  ASSERT_EQ(b->GetData(got.data(), 100), 100);
  Put(5, Pattern(10, 2));
  // This does write row 4, but with the value it already has, so the open blob must carry on at
  // byte 100.
  ASSERT_TRUE(ds->ExecuteSQL(u"UPDATE B SET DATA = DATA WHERE OBJID = 4")) << Status(ds.get());
  EXPECT_EQ(b->GetData(got.data() + 100, 4900), 4900) << Status(b.get());
  EXPECT_EQ(got, Pattern(5000, 1));
}

// Blobs kept past the cursor's next rows (their row and blob states are reused by later rows)
// still answer their own row's bytes.
TEST_F(Blobs, BlobsKeptWhileTheCursorMovesOn) {
  // Both length and seed follow the id, from 300 to 7200 bytes, so no row can pass for another.
  for (int id = 1; id <= 24; ++id)
    Put(id, Pattern(static_cast<size_t>(id) * 300, static_cast<uint8_t>(id)));
  CNkRef<CNkCursor> c(table->QueryRows(nullptr, true));
  ASSERT_TRUE(c);
  std::vector<std::pair<int, CNkRef<CNkBlob>>> kept;
  int rows = 0;
  while (CNkRow* next = c->NextRow()) {
    CNkRef<CNkRow> row(next);
    ++rows;
    CNkBlob* b = nullptr;
    ASSERT_TRUE(row->GetValue(u"DATA", &b));
    CNkRef<CNkBlob> held(b);
    const int id = static_cast<int>(row->GetId());
    const std::vector<uint8_t> want =
        Pattern(static_cast<size_t>(id) * 300, static_cast<uint8_t>(id));
    // Rows 3, 6 and so on to 24 are set aside unread; their first read comes after the cursor has
    // ended.
    if (id % 3 == 0) {
      kept.emplace_back(id, std::move(held));
      continue;
    }
    std::vector<uint8_t> got(want.size());
    ASSERT_EQ(held->GetData(got.data(), static_cast<int>(got.size())),
              static_cast<int>(got.size()));
    EXPECT_EQ(got, want) << id;
  }
  EXPECT_EQ(rows, 24);
  for (auto& [id, b] : kept) {
    const std::vector<uint8_t> want =
        Pattern(static_cast<size_t>(id) * 300, static_cast<uint8_t>(id));
    ASSERT_EQ(b->GetLength(), want.size());
    std::vector<uint8_t> got(want.size());
    ASSERT_EQ(b->GetData(got.data(), static_cast<int>(got.size())), static_cast<int>(got.size()));
    EXPECT_EQ(got, want) << id;
  }
}

TEST_F(Blobs, MemoryBlobsAndValues) {
  CNkRef<CNkBlob> m(table->CreateBlob());
  EXPECT_EQ(m->GetLength(), 0u);
  EXPECT_TRUE(m->AddData("head", 4));
  EXPECT_TRUE(m->AddData("|desc|", 6));
  EXPECT_TRUE(m->AddData("file", 4));
  EXPECT_EQ(m->GetLength(), 14u);
  EXPECT_FALSE(m->AddData(nullptr, 3));
  char buf[32] = {};
  EXPECT_EQ(m->GetData(buf, 5), 5);
  EXPECT_EQ(m->GetData(buf + 5, 32), 9);
  // buf started as zeros and took 5 + 9 = 14 bytes, so the text is terminated.
  EXPECT_EQ(std::string(buf), "head|desc|file");
  EXPECT_EQ(m->GetData(buf, 0), -1);  // no room
  // A blob of the database cannot grow.
  Put(2, Pattern(10, 2));
  CNkRef<CNkBlob> db(BlobOf(2));
  EXPECT_FALSE(db->AddData("x", 1));
  EXPECT_EQ(db->GetErrorCode(), 5);
  // Blobs as row values: copied into the row, written by UpdateRow.
  CNkRef<CNkRow> r(table->GetRow(2));
  CNkRef<CNkBlob> fresh(table->CreateBlob());
  fresh->AddData("abc", 3);
  EXPECT_TRUE(r->SetValue(u"DATA", fresh.get()));
  EXPECT_TRUE(table->UpdateRow(r.get())) << Status(table.get());
  // Row 2 is fetched again, so the length comes from the stored value and not from the buffer r.
  CNkRef<CNkBlob> back(BlobOf(2));
  EXPECT_EQ(back->GetLength(), 3u);
  // From one row to another through the row buffers.
  CNkRef<CNkRow> target(table->CreateRowBuffer());
  target->SetValue(u"OBJID", 9);
  // back is a database blob, while the one set above was a memory blob; SetValue has to take both.
  EXPECT_TRUE(target->SetValue(u"DATA", back.get()));
  EXPECT_TRUE(table->InsertRow(target.get())) << Status(table.get());
  CNkRef<CNkBlob> copied(BlobOf(9));
  char three[4] = {};
  EXPECT_EQ(copied->GetData(three, 3), 3);
  EXPECT_EQ(std::string(three), "abc");
}
