// The names and relative URIs of tileset documents and tile bodies: every row of the layout, the
// bucket arithmetic at its edges, variant suffixes, stamps and the embedded form.
#include <gtest/gtest.h>

#include "documents/TileUris.h"

namespace nktiles {
namespace {

TileUriFacts Tile(int32_t id, int32_t geoClass, bool root = false, uint32_t stamp = 0x5f1a2b3c) {
  TileUriFacts t;
  t.tileId = id;
  t.geoClassId = geoClass;
  t.root = root;
  t.lastUpdateTime = stamp;
  return t;
}

TEST(TileUris, Bucket) {
  const struct {
    int32_t tile, bucket;
  } cases[] = {
      {1, 100},
      {100, 100},
      {101, 200},
      {200, 200},
      {201, 300},
      {0, 100},  // truncation toward zero: (0 - 1) / 100 is 0
      {-1, 100},
      {-100, 0},
      {2147483600, 2147483600},
      {2147483647, -2147483596},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    EXPECT_EQ(TileBucket(c.tile), c.bucket);
  }
}

TEST(TileUris, BodyOfTheDocumentsOwnTile) {
  TileUriFacts simplified = Tile(42, 5);
  simplified.simplified = true;
  TileUriFacts instanced = Tile(150, 2, true, 0xabc);
  instanced.instanced = true;
  const struct {
    const char* what;
    TileUriFacts tile;
    bool embed;
    const char* suffix;
    const char* uri;
  } cases[] = {
      // A childless root's body lies in the class folder below the top.
      {"root", Tile(1, 5, true), false, "n", "5/100/7_5_1_0_ver5f1a2b3cn.b3dm"},
      {"root embedded", Tile(1, 5, true), true, "n", "5/100/embed/7_5_1_0_ver5f1a2b3cn.b3dm"},
      {"root i3dm, bucket 200", instanced, false, "k", "2/200/7_2_150_0_verabck.i3dm"},
      // Any other body lies beside its document.
      {"inner, glTF 1.0", Tile(42, 5), false, "", "7_5_42_0_ver5f1a2b3c.b3dm"},
      {"inner simplified", simplified, false, "j", "7_5_42_1_ver5f1a2b3cj.b3dm"},
      {"inner embedded", Tile(42, 5), true, "r", "embed/7_5_42_0_ver5f1a2b3cr.b3dm"},
      {"stamp 0", Tile(42, 5, false, 0), false, "m", "7_5_42_0_ver0m.b3dm"},
      {"stamp without leading zeros", Tile(42, 5, false, 0x0000ff), false, "",
       "7_5_42_0_verff.b3dm"},
      {"largest stamp", Tile(42, 5, false, 0xffffffff), false, "", "7_5_42_0_verffffffff.b3dm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TileBodyUri(7, c.tile, c.embed, c.suffix), c.uri);
  }
}

TEST(TileUris, DocumentsOfChildren) {
  const TileUriFacts rootOf5 = Tile(1, 5, true);
  const TileUriFacts classlessRoot = Tile(1, kNoTileClass, true);
  const TileUriFacts inner5 = Tile(42, 5);                // lies in 5/100/
  const TileUriFacts classless = Tile(12, kNoTileClass);  // lies in subTilesets/
  const struct {
    const char* what;
    TileUriFacts parent, child;
    const char* uri;
  } cases[] = {
      {"root, child of its class", rootOf5, Tile(2, 5, false, 0x10), "5/100/7_5_2_ver10n.json"},
      {"root, child in bucket 200", rootOf5, Tile(150, 5, false, 0x10),
       "5/200/7_5_150_ver10n.json"},
      {"root, child of another class", rootOf5, Tile(7, 6, false, 0x10), "6/100/7_6_7_ver10n.json"},
      {"root, class-less child", rootOf5, Tile(12, kNoTileClass, false, 0x10),
       "subTilesets/7_12_ver10n.json"},
      // The root rules apply whatever the root's class.
      {"class-less root, child", classlessRoot, Tile(3, 4, false, 0x10), "4/100/7_4_3_ver10n.json"},
      {"class-less root, class-less child", classlessRoot, Tile(3, kNoTileClass, false, 0x10),
       "subTilesets/7_3_ver10n.json"},
      {"same class, same bucket", inner5, Tile(100, 5, false, 0x10), "7_5_100_ver10n.json"},
      {"same class, next bucket", inner5, Tile(150, 5, false, 0x10), "../200/7_5_150_ver10n.json"},
      {"same class, id 101 is bucket 200", inner5, Tile(101, 5, false, 0x10),
       "../200/7_5_101_ver10n.json"},
      {"another class", inner5, Tile(7, 6, false, 0x10), "../../6/100/7_6_7_ver10n.json"},
      {"class-less child of a class", inner5, Tile(13, kNoTileClass, false, 0x10),
       "../../subTilesets/7_13_ver10n.json"},
      {"class child of a class-less tile", classless, Tile(250, 5, false, 0x10),
       "../5/300/7_5_250_ver10n.json"},
      {"class-less child of a class-less tile", classless, Tile(13, kNoTileClass, false, 0x10),
       "7_13_ver10n.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChildDocumentUri(7, c.parent, c.child, "n"), c.uri);
  }
}

TEST(TileUris, ChildDocumentNamesIgnoreBodyFlags) {
  // Document names carry neither the simplified flag nor the body kind; the stamp is the child's.
  TileUriFacts child = Tile(2, 5, false, 0xbeef);
  child.simplified = true;
  child.instanced = true;
  EXPECT_EQ(ChildDocumentUri(7, Tile(1, 5, true, 0x1), child, ""), "5/100/7_5_2_verbeef.json");
}

}  // namespace
}  // namespace nktiles
