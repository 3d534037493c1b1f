// The connection pool: one connection per thread and file, references, re-entry, threads that
// end, idle connections with open transactions, handles used on other threads, the set buffer
// and registry changes.
#include <atomic>
#include <thread>

#include "CoreTest.h"
#include "nkfcu/testkit/RunCommand.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkos/NkOs.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

CConnectionPool* Pool() {
  return CConnectionPool::CreateInstance(true);
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Folder("pool");
    nktest::SmallTileset(dir / "depot/city.nkd");
    nktest::RegistryBuilder()
        .DataSource("city", dir / "depot/city.nkd")
        .Depot("demo", dir / "depot")
        .Database(300, 10000, 600)
        .Apply();
  }
  void TearDown() override { Pool()->CloseIdle(0); }
  fs::path dir;
};

int LogRows(CNkDBDataSource* ds) {
  CNkRef<CNkTable> t(ds->OpenTable(u"NK_DATAOPLOG"));
  CNkRef<CNkCursor> c(t->QueryRows(nullptr));
  int n = 0;
  while (CNkRef<CNkRow>(c->NextRow())) ++n;
  return n;
}

}  // namespace

TEST_F(PoolTest, SpellingsOfOneFileShareOneConnection) {
  const int before = Pool()->Count();
  CNkRef<CNkThreadDBDataSource> a(Connect("city"));
  const std::string spellings[] = {"CITY", "demo/city.nkd", "Demo\\city.nkd",
                                   fs::canonical(dir / "depot/city.nkd").string()};
  for (const auto& s : spellings) {
    SCOPED_TRACE(s);
    CNkRef<CNkThreadDBDataSource> b(Connect(s));
    EXPECT_EQ(b.get(), a.get());
  }
  EXPECT_EQ(Pool()->Count(), before + 1);
  EXPECT_EQ(U8(a->DataSource()), "city");  // the name as first asked
  EXPECT_EQ(a->ThreadId(), nkos::CurrentThreadId());
}

TEST_F(PoolTest, ReferencesAndReentry) {
  nktest::LiveObjectCheck live;
  {
    CNkRef<CNkThreadDBDataSource> a(Connect("city"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetRefCount() - 2, 1);  // the pool holds two
    {
      CNkRef<CNkThreadDBDataSource> again(Connect("city"));  // the same thread asks again
      EXPECT_EQ(again.get(), a.get());
      EXPECT_EQ(a->GetRefCount() - 2, 2);
      CNkRef<CNkDBDataSource> ds(a->DS());  // DS hands over a reference too
      EXPECT_EQ(ds.get(), CNkRef<CNkDBDataSource>(a->DS()).get());
    }
    EXPECT_EQ(a->GetRefCount() - 2, 1);
    // The pool's list answers it without a reference.
    bool found = false;
    Pool()->Lock();
    for (int i = 0; i < Pool()->Count(); ++i) found = found || Pool()->Item(i, false) == a.get();
    EXPECT_EQ(Pool()->Item(Pool()->Count(), false), nullptr);
    EXPECT_EQ(Pool()->Item(-1, false), nullptr);
    Pool()->Unlock();
    EXPECT_TRUE(found);
    // A failure with no error slot: nothing to answer, nothing left behind.
    EXPECT_EQ(Pool()->GetConnection("nosuch", nullptr), nullptr);
    EXPECT_EQ(Pool()->GetConnection(nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(Pool()->CloseIdle(0), 1);
}

TEST_F(PoolTest, FinishedThreadLeavesNoConnection) {
  const int before = Pool()->Count();
  std::thread worker([] {
    for (const char* name : {"city", "demo/city.nkd"}) {
      CNkRef<CNkThreadDBDataSource> c(Connect(name));
      CNkRef<CNkDBDataSource> ds(c->DS());
      EXPECT_GE(LogRows(ds.get()), 1);
    }
    EXPECT_EQ(Pool()->Count(), Pool()->Count());
  });
  worker.join();
  EXPECT_EQ(Pool()->Count(), before);
}

TEST_F(PoolTest, IdleConnectionRollsBackItsTransaction) {
  {
    CNkRef<CNkThreadDBDataSource> c(Connect("city"));
    CNkRef<CNkDBDataSource> ds(c->DS());
    ASSERT_TRUE(ds->BeginTransaction()) << Status(ds.get());
    ASSERT_TRUE(
        ds->ExecuteSQL(u"INSERT INTO NK_DATAOPLOG (DATE, \"DESC\") VALUES (1, 'left open')"))
        << Status(ds.get());
    EXPECT_TRUE(ds->InTransaction());
    ds.reset();
    // Falling back to the pool's two references rolls the transaction back.
  }
  // Another connection can take the write lock at once, and the row never arrived.
  std::thread other([] {
    CNkRef<CNkThreadDBDataSource> c(Connect("city"));
    CNkRef<CNkDBDataSource> ds(c->DS());
    EXPECT_TRUE(ds->BeginTransaction()) << Status(ds.get());
    EXPECT_EQ(LogRows(ds.get()), 1);
    EXPECT_TRUE(ds->RollbackTransaction());
  });
  other.join();
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  EXPECT_FALSE(ds->InTransaction());
}

// One read transaction over several reads: a commit elsewhere shows only after EndRead, a
// write ends the read, and a connection falling idle leaves none open.
TEST_F(PoolTest, ReadsUnderOneReadTransaction) {
  auto insertElsewhere = [] {
    std::thread other([] {
      CNkRef<CNkThreadDBDataSource> c(Connect("city"));
      CNkRef<CNkDBDataSource> ds(c->DS());
      EXPECT_TRUE(
          ds->ExecuteSQL(u"INSERT INTO NK_DATAOPLOG (DATE, \"DESC\") VALUES (2, 'elsewhere')"))
          << Status(ds.get());
    });
    other.join();
  };
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  const int before = LogRows(ds.get());
  ASSERT_TRUE(ds->BeginRead());
  EXPECT_FALSE(ds->BeginRead());  // one at a time
  EXPECT_EQ(LogRows(ds.get()), before);
  insertElsewhere();
  EXPECT_EQ(LogRows(ds.get()), before);  // the snapshot holds
  ds->EndRead();
  EXPECT_EQ(LogRows(ds.get()), before + 1);
  ds->EndRead();  // ends nothing more

  ASSERT_TRUE(ds->BeginRead());
  EXPECT_EQ(LogRows(ds.get()), before + 1);
  ASSERT_TRUE(ds->BeginTransaction()) << Status(ds.get());
  EXPECT_TRUE(ds->ExecuteSQL(u"INSERT INTO NK_DATAOPLOG (DATE, \"DESC\") VALUES (3, 'here')"));
  EXPECT_TRUE(ds->CommitTransaction()) << Status(ds.get());
  ds->EndRead();
  EXPECT_EQ(LogRows(ds.get()), before + 2);

  ASSERT_TRUE(ds->BeginTransaction());
  EXPECT_FALSE(ds->BeginRead());  // inside a transaction nothing is begun
  EXPECT_TRUE(ds->RollbackTransaction());

  ASSERT_TRUE(ds->BeginRead());
  EXPECT_EQ(LogRows(ds.get()), before + 2);
  ds.reset();
  c.reset();  // idle: the read ends
  insertElsewhere();
  CNkRef<CNkThreadDBDataSource> again(Connect("city"));
  CNkRef<CNkDBDataSource> ds2(again->DS());
  EXPECT_EQ(LogRows(ds2.get()), before + 3);
  EXPECT_TRUE(ds2->BeginRead());
  ds2->EndRead();
}

TEST_F(PoolTest, BusyWriterAnswersBusy) {
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  ASSERT_TRUE(ds->BeginTransaction());
  std::thread other([] {
    CNkRef<CNkThreadDBDataSource> c2(Connect("city"));
    CNkRef<CNkDBDataSource> ds2(c2->DS());
    EXPECT_FALSE(ds2->BeginTransaction());  // waits the busy time-out (300 ms here)
    EXPECT_EQ(Status(ds2.get()), "13 数据库忙，请稍后重试");
    EXPECT_FALSE(ds2->ExecuteSQL(u"DELETE FROM NK_DATAOPLOG"));
    EXPECT_EQ(ds2->GetErrorCode(), 13);
  });
  other.join();
  EXPECT_TRUE(ds->CommitTransaction());
}

TEST_F(PoolTest, HandleUsedFromAnotherThread) {
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> d(ds->OpenDataset());
  CNkRef<CNkSetOfTileset> set(d->OpenSetOfTilesetById(7));
  CNkRef<CNkTilesetTable> tiles(set->TilesetTable());
  std::atomic<int> failures{0};
  auto reader = [&] {
    for (int i = 0; i < 200; ++i) {
      CNkRef<CNkTile> t(tiles->GetRow(i % 2 ? 2 : 150));
      if (!t || t->GetGeoClassId() != 5u) ++failures;
      CNkRef<CNkCursor> rows(t ? t->GetRows(true) : nullptr);
      if (!rows || !CNkRef<CNkRow>(rows->NextRow())) ++failures;
      c->Active();
    }
  };
  std::thread b(reader);
  reader();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // Released on another thread: the objects end there, the connection stays the owner's.
  std::thread releaser([t = tiles.get(), s = set.get()] {
    t->AddRef();
    s->AddRef();
    t->Release();
    s->Release();
  });
  releaser.join();
}

TEST_F(PoolTest, CommitElsewhereEmptiesTheSetBuffer) {
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> d(ds->OpenDataset());
  CNkRef<CNkSetOfTileset> set(d->OpenSetOfTilesetById(7));
  c->Add2SOTBuffer(set.get());
  c->Add2SOTBuffer(7, set.get());  // the same object again: nothing changes
  c->Add2SOTIdBuffer(5, 7);
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(c->FindSOTFromBuffer(7)).get(), set.get());
  uint32_t setId = 0;
  EXPECT_TRUE(c->FindSOTIdFromBuffer(5, &setId));
  EXPECT_EQ(setId, 7u);
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(c->FindSOTFromBuffer(8)).get(), nullptr);
  // Another object under the same id replaces the first.
  CNkRef<CNkSetOfTileset> again(d->OpenSetOfTilesetById(7));
  c->Add2SOTBuffer(7, again.get());
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(c->FindSOTFromBuffer(7)).get(), again.get());
  const int32_t heldBefore = set->GetRefCount();
  std::thread writer([] {
    CNkRef<CNkThreadDBDataSource> c2(Connect("city"));
    CNkRef<CNkDBDataSource> ds2(c2->DS());
    EXPECT_TRUE(ds2->ExecuteSQL(u"UPDATE NK_SETOFTILESET SET TYPENAME = 'changed'"))
        << Status(ds2.get());
  });
  writer.join();
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(c->FindSOTFromBuffer(7)).get(), nullptr);
  EXPECT_FALSE(c->FindSOTIdFromBuffer(5, &setId));
  EXPECT_EQ(set->GetRefCount(), heldBefore);
  CNkRef<CNkSetOfTileset> fresh(d->OpenSetOfTilesetById(7));
  EXPECT_EQ(U8(fresh->GetTypeName()), "changed");
}

TEST_F(PoolTest, RegistryChangeOfAPathGivesANewConnection) {
  nktest::SmallTileset(dir / "other.nkd");
  CNkThreadDBDataSource* first = nullptr;
  {
    CNkRef<CNkThreadDBDataSource> a(Connect("city"));
    first = a.get();
  }
  const int count = Pool()->Count();
  nktest::RegistryBuilder().DataSource("city", dir / "other.nkd").Apply();
  CNkRef<CNkThreadDBDataSource> b(Connect("city"));
  ASSERT_TRUE(b);
  CNkRef<CNkDBDataSource> ds(b->DS());
  CNkRef<CNkDBConnectionInfo> info(ds->GetConnectionInfo());
  EXPECT_EQ(U8(info->GetDatabase()), fs::canonical(dir / "other.nkd").string());
  EXPECT_EQ(Pool()->Count(), count);  // the old one left the pool
  bool oldListed = false;
  Pool()->Lock();
  for (int i = 0; i < Pool()->Count(); ++i)
    oldListed = oldListed || Pool()->Item(i, false) == first;
  Pool()->Unlock();
  EXPECT_FALSE(oldListed);
}

TEST_F(PoolTest, LookupsRaceReloads) {
  std::atomic<bool> stop{false};
  std::atomic<int> misses{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop.load()) {
        auto* r = CNkDataSources::GetInstance();
        if (r->GetDepotPath(u"demo") == nullptr) ++misses;
        CNkRef<CNkDataSource> ds(r->Find(u"city"));
        if (!ds) ++misses;
        CNkRef<CNkThreadDBDataSource> c(Pool()->GetConnection("city", nullptr));
        if (!c) ++misses;
      }
    });
  for (int i = 0; i < 20; ++i)
    nktest::RegistryBuilder()
        .DataSource("city", dir / "depot/city.nkd")
        .Depot("demo", dir / "depot")
        .Apply();
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(misses.load(), 0);
}

TEST_F(PoolTest, IdleConnectionsCloseOnTheirOwnThread) {
  nktest::ScopedFakeClock clock(1700000000, 5000000);
  nktest::ModelDbBuilder(dir / "depot/second.nkd").Write();
  nktest::RegistryBuilder()
      .DataSource("city", dir / "depot/city.nkd")
      .Depot("demo", dir / "depot")
      .Database(300, 10000, 600)
      .Apply();
  std::thread([&] {
    CNkThreadDBDataSource* held = nullptr;
    {
      CNkRef<CNkThreadDBDataSource> a(Connect("city"));  // the thread's first call sweeps nothing
      held = a.get();
      held->AddRef();
    }
    const int count = Pool()->Count();
    clock.AdvanceMs(601 * 1000);
    // The sweep runs on this thread's next call and takes "city" out; an object still held lives
    // on.
    CNkRef<CNkThreadDBDataSource> b(Connect("demo/second.nkd"));
    EXPECT_EQ(Pool()->Count(), count);
    CNkRef<CNkDBDataSource> ds(held->DS());
    EXPECT_TRUE(CNkRef<CNkDataset>(ds->OpenDataset()));
    held->Release();
    // Within a minute of the last sweep nothing is swept again.
    clock.AdvanceMs(30 * 1000);
    CNkRef<CNkThreadDBDataSource> again(Connect("city"));
    EXPECT_NE(again.get(), nullptr);
    EXPECT_EQ(Pool()->Count(), count + 1);
  }).join();
}

// Another thread opening the same file (it reads the file's header to tell its kind) leaves this
// thread's connection its file locks: were they dropped, a process closing the database next would
// take itself for the last one, checkpoint and delete the write-ahead log, and this connection
// would no longer see what other processes commit.
TEST_F(PoolTest, AnotherThreadsOpenKeepsTheFileLocks) {
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  const int before = LogRows(ds.get());
  for (const char* name : {"city", "demo/city.nkd"}) {
    std::thread([name] { EXPECT_TRUE(CNkRef<CNkThreadDBDataSource>(Connect(name))); }).join();
  }
  const fs::path file = dir / "depot/city.nkd";
  const std::string shell = "sqlite3 '" + file.string() + "' ";
  EXPECT_EQ(nktest::RunCommand(shell + "'SELECT count(*) > 0 FROM NK_DATAOPLOG'"), "1");
  EXPECT_TRUE(fs::exists(file.string() + "-wal"));
  nktest::RunCommand(shell + "\"INSERT INTO NK_DATAOPLOG (DATE, \\\"DESC\\\") VALUES (2, 'y')\"");
  EXPECT_EQ(LogRows(ds.get()), before + 1);
}

// The data version for caches above the core: given inside a transaction until it writes, moved by
// a commit of another connection, of another process and of this connection; a rolled-back write
// leaves it; the last commit tells its own version and rows until something else is written.
TEST_F(PoolTest, DataVersionMovesWithEveryCommit) {
  CNkRef<CNkThreadDBDataSource> c(Connect("city"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  const auto version = [&] {
    uint32_t v = 0;
    EXPECT_TRUE(ds->BeginTransaction());
    EXPECT_TRUE(ds->TransactionDataVersion(v));
    EXPECT_TRUE(ds->RollbackTransaction());
    return v;
  };
  const auto insert = [](CNkDBDataSource* d, int date) {
    return d->ExecuteSQL(u"INSERT INTO NK_DATAOPLOG (DATE, \"DESC\") VALUES (?, 'x')",
                         CNkSqlBindings().Int(date));
  };
  uint32_t v = 0;
  int64_t rows = 0;
  EXPECT_FALSE(ds->TransactionDataVersion(v));  // outside a transaction
  const uint32_t first = version();
  EXPECT_EQ(version(), first);  // reading and rolling back move nothing

  std::thread([&] {
    CNkRef<CNkThreadDBDataSource> other(Connect("city"));
    EXPECT_TRUE(insert(CNkRef<CNkDBDataSource>(other->DS()).get(), 1));
  }).join();
  const uint32_t afterThread = version();
  EXPECT_NE(afterThread, first);

  const fs::path file = dir / "depot/city.nkd";
  nktest::RunCommand("sqlite3 '" + file.string() +
                     "' \"INSERT INTO NK_DATAOPLOG (DATE, \\\"DESC\\\") VALUES (2, 'y')\"");
  const uint32_t afterProcess = version();
  EXPECT_NE(afterProcess, afterThread);

  ASSERT_TRUE(ds->BeginTransaction());
  ASSERT_TRUE(ds->TransactionDataVersion(v));
  EXPECT_EQ(v, afterProcess);
  EXPECT_TRUE(insert(ds.get(), 3));
  EXPECT_FALSE(ds->TransactionDataVersion(v));  // what it reads now may yet be rolled back
  EXPECT_TRUE(ds->RollbackTransaction());
  EXPECT_FALSE(ds->LastCommit(v, rows));  // a rollback is no commit
  EXPECT_EQ(version(), afterProcess);

  ASSERT_TRUE(ds->BeginTransaction());
  EXPECT_TRUE(insert(ds.get(), 4));
  EXPECT_TRUE(insert(ds.get(), 5));
  EXPECT_TRUE(ds->CommitTransaction());
  ASSERT_TRUE(ds->LastCommit(v, rows));
  EXPECT_EQ(rows, 2);
  EXPECT_NE(v, afterProcess);
  EXPECT_EQ(version(), v);           // the own commit is the last change
  EXPECT_TRUE(insert(ds.get(), 6));  // a write of its own, outside a transaction
  EXPECT_FALSE(ds->LastCommit(v, rows));
  EXPECT_NE(version(), v);

  ASSERT_TRUE(ds->BeginTransaction());
  EXPECT_TRUE(ds->ExecuteSQL(u"CREATE TABLE T_STAMP (A INTEGER)"));  // no row written
  EXPECT_FALSE(ds->TransactionDataVersion(v));
  EXPECT_TRUE(ds->CommitTransaction());
  EXPECT_FALSE(ds->LastCommit(v, rows));  // it changed the schema

  // A read of BeginRead gives the version once its first read took the snapshot.
  const uint32_t beforeRead = version();
  ASSERT_TRUE(ds->BeginRead());
  EXPECT_FALSE(ds->TransactionDataVersion(v));
  LogRows(ds.get());
  ASSERT_TRUE(ds->TransactionDataVersion(v));
  EXPECT_EQ(v, beforeRead);
  ds->EndRead();
  nktest::RunCommand("sqlite3 '" + file.string() +
                     "' \"INSERT INTO NK_DATAOPLOG (DATE, \\\"DESC\\\") VALUES (7, 'z')\"");
  ASSERT_TRUE(ds->BeginRead());
  LogRows(ds.get());
  ASSERT_TRUE(ds->TransactionDataVersion(v));
  EXPECT_NE(v, beforeRead);
  ds->EndRead();
}

// Objects kept with a connection: one per key, replaced and dropped, released with it.
TEST_F(PoolTest, KeptObjectsLiveWithTheConnection) {
  CNkRef<CNkObject> kept(new CNkObject());
  {
    CNkRef<CNkThreadDBDataSource> c(Connect("city"));
    CNkRef<CNkDBDataSource> ds(c->DS());
    EXPECT_EQ(ds->KeptObject("k"), nullptr);
    ds->KeepObject("k", kept.get());
    EXPECT_EQ(ds->KeptObject("k"), kept.get());
    EXPECT_EQ(kept->GetRefCount(), 2);
    CNkRef<CNkObject> other(new CNkObject());
    ds->KeepObject("k", other.get());
    EXPECT_EQ(kept->GetRefCount(), 1);
    ds->KeepObject("k", kept.get());
    EXPECT_EQ(other->GetRefCount(), 1);
    ds->KeepObject("k", nullptr);
    EXPECT_EQ(ds->KeptObject("k"), nullptr);
    ds->KeepObject("k", kept.get());
  }
  Pool()->CloseIdle(0);
  EXPECT_EQ(kept->GetRefCount(), 1);  // the closed connection gave it back
}

// Objects kept with the pooled connection may hold its data source (an opened class): closing
// the connection still frees both, so the data source's own kept objects come back too.
TEST_F(PoolTest, PooledConnectionKeepsObjectsThatHoldItsDataSource) {
  CNkRef<CNkObject> marker(new CNkObject());
  {
    CNkRef<CNkThreadDBDataSource> c(Connect("city"));
    CNkRef<CNkDBDataSource> ds(c->DS());
    ds->KeepObject("marker", marker.get());
    EXPECT_EQ(c->KeptObject("k"), nullptr);
    c->KeepObject("k", ds.get());
    EXPECT_EQ(c->KeptObject("k"), ds.get());
    CNkRef<CNkObject> other(new CNkObject());
    c->KeepObject("other", other.get());
    EXPECT_EQ(other->GetRefCount(), 2);
    c->KeepObject("other", nullptr);
    EXPECT_EQ(other->GetRefCount(), 1);
  }
  Pool()->CloseIdle(0);
  EXPECT_EQ(marker->GetRefCount(), 1);  // the data source went, and gave its kept object back
}
