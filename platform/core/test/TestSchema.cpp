// Columns and schema changes: GetFields from the catalogue or the declared types, adding,
// dropping and resizing fields, all inside the caller's transaction, seen by other connections.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "CoreTest.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

// Dumps the file as SQL with the sqlite3 shell, which must be on the path. The shell is another
// process and so sees committed content only; equal dumps mean equal schema and rows. If the shell
// cannot run, the result is empty.
std::string Dump(const fs::path& db) {
  std::string out;
  FILE* p = ::popen(("sqlite3 '" + db.string() + "' .dump").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

struct FieldView {
  std::string name;
  int type, length;
  bool system;
};

// Copies the values out, so a list stays usable after the collection is released or the schema
// changes. A null collection gives an empty list.
std::vector<FieldView> Fields(CNkTable* t) {
  std::vector<FieldView> out;
  CNkRef<CNkFieldCollection> f(t->GetFields());
  if (!f) return out;
  for (int i = 0; i < f->Count(); ++i)
    out.push_back({U8(f->Item(i)->GetName()), f->Item(i)->GetFieldType(), f->Item(i)->GetLength(),
                   f->Item(i)->IsSystemField()});
  return out;
}

class Schema : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Folder("schema");
    // The index on LABEL matters to RefusedChanges, where SQLite must refuse to drop that column;
    // HEIGHT has no index here and can be dropped.
    nktest::ModelDbBuilder(dir / "s.nkd")
        .Class(1, "THING", "物", std::nullopt, {{"HEIGHT", "高", "", 3}, {"LABEL", "", "", 4, 16}})
        .Texture({"brick", "brick.png", {1, 2, 3}})
        .Sql("CREATE INDEX C_THING_LABEL ON C_THING (LABEL)")
        .Write();
    nktest::RegistryBuilder().DataSource("s", dir / "s.nkd").Apply();
    conn.reset(Connect("s"));
    ds.reset(conn->DS());
    table.reset(ds->OpenTable(u"C_THING"));
    ASSERT_TRUE(table);
  }
  void TearDown() override {
    table.reset();
    ds.reset();
    conn.reset();
    CConnectionPool::CreateInstance(true)->CloseIdle(0);
  }
  fs::path dir;
  CNkRef<CNkThreadDBDataSource> conn;
  CNkRef<CNkDBDataSource> ds;
  CNkRef<CNkTable> table;
};

// The caller owns the new field; the tests put it into a CNkRef at once.
CNkField* NewField(const NkWChar* name, int type, int length = 0) {
  return new CNkField(name, type, length, true);
}

}  // namespace

TEST_F(Schema, FieldsFromTheCatalogueOrTheDeclaredType) {
  std::vector<FieldView> f = Fields(table.get());
  // HEIGHT and LABEL from SetUp come last, at 15 and 16, behind fifteen columns that SetUp does
  // not name.
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[0].name, "OBJID");
  EXPECT_EQ(f[0].type, 1);
  EXPECT_TRUE(f[0].system);
  EXPECT_EQ(f[1].name, "NAME");
  EXPECT_EQ(f[1].length, 64);
  EXPECT_TRUE(f[1].system);
  EXPECT_EQ(f[15].name, "HEIGHT");
  EXPECT_EQ(f[15].type, 3);
  EXPECT_FALSE(f[15].system);
  EXPECT_EQ(f[16].length, 16);
  // A system table has no catalogue rows: types come from the declared types, all system.
  CNkRef<CNkTable> tex(ds->OpenTable(u"NK_TEXTURE"));
  std::vector<FieldView> t = Fields(tex.get());
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0].type, 1);
  for (const auto& x : t) {
    SCOPED_TRACE(x.name);
    EXPECT_TRUE(x.system);
    if (x.name == "NAME") {
      EXPECT_EQ(x.type, 4);
    }
    if (x.name == "IMAGE") {
      EXPECT_EQ(x.type, 6);
    }
    if (x.name == "FORMAT") {
      EXPECT_EQ(x.type, 2);
    }
  }
  // The column 4.144 adds to older files is an ordinary field with a catalogue row.
  CNkRef<CNkField> ktx(NewField(u"KTXIMAGE", 6));
  EXPECT_FALSE(tex->AddField(ktx.get()));  // already there in this schema
  EXPECT_EQ(tex->GetErrorCode(), 5);
}

TEST_F(Schema, ChangesRollBackCompletely) {
  const std::string before = Dump(dir / "s.nkd");
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(ds->BeginTransaction());
  CNkRef<CNkField> extra(NewField(u"EXTRA", 2)), label(NewField(u"LABEL", 4, 99));
  EXPECT_TRUE(table->AddField(extra.get())) << Status(table.get());
  EXPECT_TRUE(table->ModifyField(label.get())) << Status(table.get());
  EXPECT_TRUE(table->DelField(u"height")) << Status(table.get());
  // One column was added and one dropped, so the count is 17 as before; names and lengths are
  // compared after the rollback.
  EXPECT_EQ(Fields(table.get()).size(), 17u);
  EXPECT_TRUE(ds->RollbackTransaction());
  EXPECT_EQ(Dump(dir / "s.nkd"), before);
  // The same table object must forget the layout it had inside the transaction: HEIGHT is back at
  // 15, and LABEL has length 16 again instead of 99.
  std::vector<FieldView> f = Fields(table.get());
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[15].name, "HEIGHT");
  EXPECT_EQ(f[16].length, 16);
}

TEST_F(Schema, AddedFieldShowsOnAnotherConnection) {
  // A table of another thread's connection, kept past that thread.
  CNkTable* theirs = nullptr;
  // The connection is opened on this thread, whose own references end with it; join makes sure of
  // that before the table is used here. The call of Fields makes the other connection read its
  // layout once, so the 18 columns further down show that it noticed the change, not that it
  // looked for the first time.
  std::thread([&] {
    CNkRef<CNkThreadDBDataSource> c(Connect("s"));
    CNkRef<CNkDBDataSource> d(c->DS());
    theirs = d->OpenTable(u"C_THING");
    EXPECT_EQ(Fields(theirs).size(), 17u);
  }).join();
  // Takes over the reference that OpenTable returned, so the table is released at the end of the
  // test.
  CNkRef<CNkTable> guard(theirs);
  ASSERT_TRUE(theirs);
  CNkRef<CNkField> extra(NewField(u"EXTRA", 5));
  ASSERT_TRUE(table->AddField(extra.get())) << Status(table.get());
  std::vector<FieldView> f = Fields(theirs);
  ASSERT_EQ(f.size(), 18u);
  EXPECT_EQ(f[17].name, "EXTRA");
  EXPECT_EQ(f[17].type, 5);
  EXPECT_FALSE(f[17].system);
  CNkRef<CNkRow> row(theirs->CreateRowBuffer());
  EXPECT_EQ(row->GetFieldIndex(u"extra"), 17);
}

TEST_F(Schema, RefusedChanges) {
  const std::string before = Dump(dir / "s.nkd");
  struct {
    const NkWChar* name;
    int type;
    const char* status;
  } adds[] = {
      {u"1abc", 2, "5 字段名无效：1abc"},
      {u"name", 4, "5 字段名无效：name"},  // a column already, whatever the case
      {u"with space", 2, "5 字段名无效：with space"},
      {u"GOOD", 9, "5 字段名无效：GOOD"},  // no such field type
  };
  for (const auto& a : adds) {
    SCOPED_TRACE(U8(a.name));
    CNkRef<CNkField> f(NewField(a.name, a.type));
    EXPECT_FALSE(table->AddField(f.get()));
    EXPECT_EQ(Status(table.get()), a.status);
  }
  // The letters themselves are valid, so the length of 65 is what gets this name refused.
  CNkRef<CNkField> tooLong(NewField(std::u16string(65, u'a').c_str(), 2));
  EXPECT_FALSE(table->AddField(tooLong.get()));
  EXPECT_FALSE(table->DelField(u"NAME"));
  EXPECT_EQ(Status(table.get()), "5 系统字段 NAME 不允许修改");
  EXPECT_FALSE(table->DelField(u"nosuch"));
  EXPECT_EQ(Status(table.get()), "5 字段 nosuch 不存在");
  CNkRef<CNkField> owner(NewField(u"OWNER", 4, 10));
  EXPECT_FALSE(table->ModifyField(owner.get()));
  EXPECT_EQ(table->GetErrorCode(), 5);
  // SQLite refuses to drop an indexed column: 13, and nothing changed.
  EXPECT_FALSE(table->DelField(u"LABEL"));
  EXPECT_EQ(table->GetErrorCode(), 13);
  // The changes above ran without a transaction of the caller, so a failed one must not leave a
  // transaction open.
  EXPECT_FALSE(ds->InTransaction());
  // Compared before the resize below, which is accepted and does change the file.
  EXPECT_EQ(Dump(dir / "s.nkd"), before);
  // A resize changes only the catalogue.
  CNkRef<CNkField> label(NewField(u"label", 4, 32));
  EXPECT_TRUE(table->ModifyField(label.get())) << Status(table.get());
  EXPECT_EQ(Fields(table.get())[16].length, 32);
}

TEST_F(Schema, ReadOnlyStoresRefuseChanges) {
  nktest::TileStoreBuilder(dir / "ro.nkt").Write();
  // Apply replaces the whole registry, so s has to be listed again to stay registered.
  nktest::RegistryBuilder().DataSource("s", dir / "s.nkd").DataSource("ro", dir / "ro.nkt").Apply();
  CNkRef<CNkThreadDBDataSource> c(Connect("ro"));
  CNkRef<CNkDBDataSource> d(c->DS());
  CNkRef<CNkTable> tiles(d->OpenTable(u"NK_TILES"));
  ASSERT_TRUE(tiles) << Status(d.get());
  CNkRef<CNkField> f(NewField(u"EXTRA", 2));
  // Opening the table works, but a change is refused with 12, reported by the object that was
  // asked: the table for a field, the data source for SQL.
  EXPECT_FALSE(tiles->AddField(f.get()));
  EXPECT_EQ(tiles->GetErrorCode(), 12);
  EXPECT_FALSE(d->ExecuteSQL(u"DELETE FROM NK_TILES"));
  EXPECT_EQ(d->GetErrorCode(), 12);
  EXPECT_FALSE(d->BeginTransaction());
  EXPECT_EQ(Status(d.get()), "12 只读数据源不支持该操作");
}

// Table layouts are kept per connection and follow every schema change: one made by another
// program, and one rolled back (which takes the schema version back to a number a later change
// reuses).
// Within one read of BeginRead the schema is read once: a change elsewhere shows after EndRead,
// one made on this connection inside the read at once.
TEST_F(Schema, OneReadSeesOneLayout) {
  auto has = [](CNkTable* t, const std::string& name) {
    for (const auto& f : Fields(t))
      if (f.name == name) return true;
    return false;
  };
  const std::string shell = "sqlite3 '" + (dir / "s.nkd").string() + "' ";
  ASSERT_TRUE(ds->BeginRead());
  // This look makes the connection load the layout inside the read, before the shell changes the
  // table.
  EXPECT_FALSE(has(table.get(), "LATER"));
  ASSERT_EQ(std::system((shell + "'ALTER TABLE C_THING ADD COLUMN LATER INTEGER'").c_str()), 0);
  EXPECT_FALSE(has(table.get(), "LATER"));  // the snapshot's layout
  CNkRef<CNkRow> row(table->GetRow(1));
  ds->EndRead();
  EXPECT_TRUE(has(table.get(), "LATER"));
  ASSERT_TRUE(ds->BeginRead());
  EXPECT_TRUE(has(table.get(), "LATER"));
  // The connection's own change must replace the layout kept for this read, otherwise HERE would
  // stay hidden until EndRead.
  ASSERT_TRUE(ds->ExecuteSQL(u"ALTER TABLE C_THING ADD COLUMN HERE INTEGER")) << Status(ds.get());
  EXPECT_TRUE(has(table.get(), "HERE"));
  ds->EndRead();
  EXPECT_TRUE(has(table.get(), "HERE"));
}

TEST_F(Schema, KeptLayoutsFollowSchemaChanges) {
  auto names = [](CNkTable* t) {
    std::set<std::string> out;
    for (const auto& f : Fields(t)) out.insert(f.name);
    return out;
  };
  CNkRef<CNkTable> again(ds->OpenTable(u"c_thing"));
  ASSERT_TRUE(again);
  EXPECT_EQ(U8(again->TableName()), "C_THING");
  EXPECT_EQ(names(again.get()), names(table.get()));

  const std::string shell = "sqlite3 '" + (dir / "s.nkd").string() + "' ";
  // Another process alters the table here. A table opened afterwards and the one open since SetUp
  // must both show the column.
  ASSERT_EQ(std::system((shell + "'ALTER TABLE C_THING ADD COLUMN RAWCOL INTEGER'").c_str()), 0);
  CNkRef<CNkTable> afterShell(ds->OpenTable(u"C_THING"));
  ASSERT_TRUE(afterShell);
  EXPECT_TRUE(names(afterShell.get()).count("RAWCOL"));
  EXPECT_TRUE(names(table.get()).count("RAWCOL"));

  ASSERT_TRUE(ds->BeginTransaction());
  ASSERT_TRUE(ds->ExecuteSQL(u"ALTER TABLE C_THING ADD COLUMN GONE INTEGER")) << Status(ds.get());
  CNkRef<CNkTable> inside(ds->OpenTable(u"C_THING"));
  // This look loads a layout that contains GONE. If the schema version was 7, GONE raises it to 8,
  // the rollback returns it to 7 and KEPT raises it to 8 again. A layout kept under the number 8
  // alone would still show GONE and lack KEPT.
  EXPECT_TRUE(names(inside.get()).count("GONE"));
  ASSERT_TRUE(ds->RollbackTransaction());
  ASSERT_TRUE(ds->ExecuteSQL(u"ALTER TABLE C_THING ADD COLUMN KEPT TEXT")) << Status(ds.get());
  CNkRef<CNkTable> fresh(ds->OpenTable(u"C_THING"));
  // One table was opened after the rollback, one before the transaction and one inside it; all
  // three must agree.
  for (CNkTable* t : {fresh.get(), table.get(), inside.get()}) {
    const auto n = names(t);
    EXPECT_TRUE(n.count("KEPT"));
    EXPECT_FALSE(n.count("GONE"));
  }
  CNkRef<CNkRow> row(table->CreateRowBuffer());
  EXPECT_GE(row->GetFieldIndex(u"KEPT"), 0);
  EXPECT_LT(row->GetFieldIndex(u"GONE"), 0);
}
