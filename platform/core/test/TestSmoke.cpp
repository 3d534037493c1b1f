// The fixture database through the whole reading path: registry, pool, dataset, set, tiles.
#include "CoreTest.h"

using namespace coretest;

// The objects are opened one from another, so a failed step has to stop the test before the next
// call goes through a null pointer; the failure text is taken from the object that was asked,
// where the error is kept.
TEST(CoreSmoke, SmallTilesetReads) {
  auto dir = Folder("db");
  nktest::SmallTileset(dir / "small.nkd");
  nktest::RegistryBuilder().DataSource("small", dir / "small.nkd").Apply();
  Ref<CNkThreadDBDataSource> c(Connect("small"));
  ASSERT_TRUE(c);
  Ref<CNkDBDataSource> ds(c->DS());
  EXPECT_FALSE(ds->IsReadOnlyDataSource());
  Ref<CNkDataset> d(ds->OpenDataset());
  ASSERT_TRUE(d) << Status(ds.get());
  Ref<CNkSetOfTileset> set(d->OpenSetOfTilesetById(7));
  ASSERT_TRUE(set) << Status(d.get());
  EXPECT_EQ(U8(set->GetType()), "CITY");
  Ref<CNkTilesetTable> tt(set->TilesetTable());
  ASSERT_TRUE(tt) << Status(set.get());
  Ref<CNkTile> root(tt->GetRow(1));
  ASSERT_TRUE(root) << Status(tt.get());
  EXPECT_EQ(root->GetGeoClassId(), 5u);
  EXPECT_EQ(root->GetParentTileId(), -1);
  EXPECT_EQ(root->GetLastUpdateTime(), 0x5f1a2b3cu);
  Ref<CNkCursor> rows(root->GetRows(true));
  ASSERT_TRUE(rows) << Status(root.get());
  Ref<CNkRow> r(rows->NextRow());
  ASSERT_TRUE(r) << Status(rows.get());
  // Rows arrive as plain CNkRow, so the cast is checked before the name and model are read; geo is
  // borrowed and r must outlive it.
  auto* geo = nk_cast<CNkGeoRow>(r.get());
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(U8(geo->GetName()), "B1");
  Ref<CNkGeoModel> m(geo->GetModel(false));
  EXPECT_TRUE(m) << Status(geo);
}
