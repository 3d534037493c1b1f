// The tile URL grammar as one table of cases: each row is a URL path and what it must ask for.
#include <gtest/gtest.h>

#include <string>

#include "mime/MimeType.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkString.h"
#include "nktiles/MimeObject.h"
#include "router/TileUrlRoute.h"
#include "variants/TileVariant.h"

namespace nktiles {
namespace {

std::string Hex(uint32_t v) {
  if (v == 0xFFFFFFFFu) return "*";
  return std::to_string(v);
}

// One line per route, so a table row states the whole outcome.
std::string Describe(const TileUrlRoute& r) {
  const std::string variant = std::string(r.version == 512 ? "v2" : "v1") +
                              (r.draco ? " draco" : "") + (r.compiled ? "" : " raw") +
                              (r.embed ? " embed" : "");
  switch (r.kind) {
    case TileUrlKind::kError:
      return "error " + std::to_string(r.errorCode) + " " + CNkString(r.errorText).ToUtf8();
    case TileUrlKind::kTexture:
      return "texture " + CNkString(r.name).ToUtf8() + " type " + std::to_string(r.type);
    case TileUrlKind::kTileset:
      return "tileset S=" + Hex(r.setId) + " C=" + Hex(r.classId) + " T=" + Hex(r.tileId) + " " +
             variant + " type " + std::to_string(r.type);
    case TileUrlKind::kTileBody:
      return "tile S=" + Hex(r.setId) + " C=" + Hex(r.classId) + " T=" + Hex(r.tileId) + " " +
             variant + " type " + std::to_string(r.type);
    case TileUrlKind::kBlock:
      return "block S=" + Hex(r.setId) + " " + CNkString(r.name).ToUtf8() + " " + variant +
             " type " + std::to_string(r.type);
    case TileUrlKind::kInbuiltGlb:
      return "inbuilt " + CNkString(r.name).ToUtf8() + " type " + std::to_string(r.type);
  }
  return "?";
}

struct UrlCase {
  const char16_t* path;
  const char* expect;
};

const UrlCase kCases[] = {
    // Root documents: tile 0 or -1 asks for the root, class 0 for any class.
    {u"/7_0_0.json", "tileset S=7 C=* T=* v1 type 0"},
    {u"/7_5_0.json", "tileset S=7 C=5 T=* v1 type 0"},
    {u"/7_5_-1.json", "tileset S=7 C=5 T=* v1 type 0"},
    {u"/7_5_4294967295.json", "tileset S=7 C=5 T=* v1 type 0"},
    {u"7_0_0.json", "tileset S=7 C=* T=* v1 type 0"},  // a leading '/' is put in front
    {u"  /7_0_0.json \t", "tileset S=7 C=* T=* v1 type 0"},
    // Sub-tilesets: two ids are set and tile; three are set, class and tile.
    {u"/7_12.json", "tileset S=7 C=* T=12 v1 type 1"},
    {u"/subTilesets/7_12_ver5f1a2b3cn.json", "tileset S=7 C=* T=12 v2 type 1"},
    {u"/5/200/7_5_150_ver5f1a2b3cr.json", "tileset S=7 C=5 T=150 v2 draco type 1"},
    {u"/5/200/7_0_150.json", "tileset S=7 C=* T=150 v1 type 1"},
    {u"/7_5_150_ver1m.json", "tileset S=7 C=5 T=150 v1 raw type 1"},
    {u"/7_5_150_verJ.json", "tileset S=7 C=5 T=150 v2 raw type 1"},  // upper case folds
    {u"/7_0.json", "tileset S=7 C=* T=0 v1 type 1"},  // only three ids read 0 as the root
    {u"/embed/7_12.json", "tileset S=7 C=* T=12 v1 embed type 1"},
    // Tile bodies: the fourth id is not read; level is always 3.
    {u"/3/100/7_3_55_0_ver5f1a2b3cn.b3dm", "tile S=7 C=3 T=55 v2 type 2"},
    {u"/3/100/7_3_55_1_ver5f1a2b3ck.b3dm", "tile S=7 C=3 T=55 v2 draco raw type 2"},
    {u"/3/100/7_3_55_0_ver5f1a2b3c.b3dm", "tile S=7 C=3 T=55 v1 type 2"},  // hex only: glTF 1.0
    {u"/3/100/7_3_55_0_ver5f1a2b3cm.b3dm", "tile S=7 C=3 T=55 v1 raw type 2"},
    {u"/3/100/7_3_55_0_ver.b3dm", "tile S=7 C=3 T=55 v1 type 2"},   // nothing after "_ver"
    {u"/3/100/7_3_55_0_verx.b3dm", "tile S=7 C=3 T=55 v1 type 2"},  // no variant letter
    {u"/2/100/embed/7_2_9_0_vera1n.i3dm", "tile S=7 C=2 T=9 v2 embed type 3"},
    {u"\\3\\100\\7_3_55_0_ver1n.b3dm", "tile S=7 C=3 T=55 v2 type 2"},  // '\' reads as '/'
    // Folders with "_ver", '.' or "/blk" parts in their names do not change the file name.
    {u"/data_ver2.1/3/100/7_3_55_0_ver1n.b3dm", "tile S=7 C=3 T=55 v2 type 2"},
    {u"/data.v2/7_12.json", "tileset S=7 C=* T=12 v1 type 1"},
    {u"/blkx/7_3_55_0.b3dm", "tile S=7 C=3 T=55 v1 type 2"},
    // Blocks: an ending "_" + letter sets glTF 2.0 and Draco; raw plays no part.
    {u"/blk/7_tree01_k.glb", "block S=7 tree01 v2 draco type 4"},
    {u"/blk/7_tree01.glb", "block S=7 tree01 v1 type 4"},
    {u"/blk/7_tree01_N.glb", "block S=7 tree01 v2 type 4"},
    {u"/blk/7_tree01_m.glb", "block S=7 tree01 v1 type 4"},
    {u"/blk/7_tree01_j.glb", "block S=7 tree01 v2 type 4"},
    {u"/blk/7_tree01_x.glb", "block S=7 tree01_x v1 type 4"},
    {u"/blk/7_tree_01_r.glb", "block S=7 tree_01 v2 draco type 4"},
    {u"/2/blk/embed/7_tree.glb", "block S=7 tree v1 embed type 4"},
    {u"/blk/7_tree01", "block S=7 tree01 v1 type 4"},  // the extension is not looked at
    {u"/blk/tree01.glb", "error 6 URL Error!!!"},
    {u"/blk/_tree01.glb", "error 6 URL Error!!!"},
    {u"/blk/_k.glb", "error 6 URL Error!!!"},
    // Built-in glb files: the name after "nkinbuilt_" plus the extension, one plain name.
    {u"/blk/nkinbuilt_box.glb", "inbuilt box.glb type 4"},
    {u"/blk/nkinbuilt_box_r.glb", "inbuilt box.glb type 4"},
    {u"/blk/nkinbuilt_.glb", "inbuilt .glb type 4"},
    {u"/blk/nkinbuilt_..", "error 6 URL Error!!!"},
    {u"/blk/nkinbuilt_.", "error 6 URL Error!!!"},
    {u"/blk/nkinbuilt_", "error 6 URL Error!!!"},
    {u"/blk/..\\nkinbuilt_..", "error 6 URL Error!!!"},
    // Textures: "/images/" anywhere, the name with its extension, whatever the extension.
    {u"/images/wall.jpg", "texture wall.jpg type 5"},
    {u"/a/images/wall.ktx2", "texture wall.ktx2 type 5"},
    {u"/images/7_0_0.json", "texture 7_0_0.json type 5"},
    {u"/images/", "texture  type 5"},
    {u"/images/a", "texture a type 5"},
    // Errors.
    {u"/1__2.json", "error 6 URL Error!!!"},
    {u"/7_12_.json", "error 6 URL Error!!!"},
    {u"/abc.json", "error 6 Invalid id number!!!"},
    {u"/_7_12.json", "error 6 Invalid id number!!!"},
    {u"/.json", "error 6 Invalid id number!!!"},
    {u"/7_3.b3dm", "error 6 Invalid id number!!!"},
    {u"/7_3_55.JSON", "error 6 Unsupport file type /7_3_55.JSON"},
    {u"/7_3_55.png", "error 6 Unsupport file type /7_3_55.png"},
    {u"/7_3_55", "error 6 Unsupport file type /7_3_55"},
    {u"\\a\\7_3_55.txt", "error 6 Unsupport file type \\a\\7_3_55.txt"},
    {u"", "error 6 Unsupport file type "},
    {u"/", "error 6 Unsupport file type /"},
    {u"/../../etc/passwd", "error 6 Unsupport file type /../../etc/passwd"},
};

TEST(UrlRouter, Grammar) {
  for (const UrlCase& c : kCases) {
    SCOPED_TRACE(CNkString(c.path).ToUtf8());
    EXPECT_EQ(Describe(RouteTileUrl(c.path)), c.expect);
  }
}

// Paths longer than the router's stack buffer (and ones with blanks around) route as the short.
TEST(UrlRouter, LongAndPaddedPaths) {
  std::u16string folders;
  for (int i = 0; i < 300; ++i) folders += u"\\ab";
  EXPECT_EQ(Describe(RouteTileUrl(folders + u"\\3\\100\\7_3_55_0_ver1n.b3dm")),
            "tile S=7 C=3 T=55 v2 type 2");
  EXPECT_EQ(Describe(RouteTileUrl(u" \t7_12.json\r\n")), "tileset S=7 C=* T=12 v1 type 1");
  EXPECT_EQ(Describe(RouteTileUrl(folders + u"/x.png")),
            "error 6 Unsupport file type " + CNkString(folders + u"/x.png").ToUtf8());
}

// Every variant the documents write comes back as the same variant through the router.
TEST(UrlRouter, VariantSuffixRoundTrip) {
  for (int gltf2 = 0; gltf2 < 2; ++gltf2)
    for (int draco = 0; draco < 2; ++draco)
      for (int raw = 0; raw < 2; ++raw) {
        const CNkString suffix = MakeTileVariantSuffix(gltf2, draco, raw);
        const std::u16string path = u"/5/100/7_5_1_0_ver5f1a2b3c" + suffix.str() + u".b3dm";
        SCOPED_TRACE(CNkString(path).ToUtf8());
        const TileUrlRoute route = RouteTileUrl(path);
        EXPECT_EQ(route.kind, TileUrlKind::kTileBody);
        EXPECT_EQ(route.version, gltf2 ? 512u : 256u);
        EXPECT_EQ(route.draco, gltf2 && draco);  // glTF 1.0 has no Draco letter
        EXPECT_EQ(route.compiled, !raw);
      }
}

struct IdsCase {
  const char16_t* name;
  int count;
  uint32_t ids[3];
};

TEST(UrlRouter, ParseUrlIds) {
  const IdsCase cases[] = {
      {u"7_12", 2, {7, 12, 0}},
      {u"7_3_55_0", 3, {7, 3, 55}},  // the fourth part is not read
      {u"abc", 1, {0, 0, 0}},
      {u"12abc_3", 2, {12, 3, 0}},
      {u"-1_4294967295_4294967296", 3, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
      {u"99999999999999999999999_1", 2, {4135583743u, 1, 0}},  // wraps, never overflows
      {u"", 0, {0, 0, 0}},
      {u"_7", 0, {0, 0, 0}},
      {u"1__2", -1, {1, 0, 0}},
      {u"7_", -1, {7, 0, 0}},
  };
  for (const IdsCase& c : cases) {
    SCOPED_TRACE(CNkString(c.name).ToUtf8());
    uint32_t ids[3] = {0, 0, 0};
    EXPECT_EQ(ParseUrlIds(c.name, ids), c.count);
    for (int i = 0; i < (c.count < 0 ? 1 : c.count); ++i) EXPECT_EQ(ids[i], c.ids[i]);
  }
}

TEST(Mime, Table) {
  const struct {
    const char16_t* ext;
    const char16_t* mime;
  } cases[] = {
      {u".json", u"application/json"},
      {u".JSON", u"application/json"},
      {u".czml", u"application/json"},
      {u".geojson", u"application/json"},
      {u".b3dm", u"text/plain"},
      {u".i3dm", u"text/plain"},
      {u".glb", u"text/plain"},
      {u".png", u"image/png"},
      {u".bmp", u"image/bmp"},
      {u".jpg", u"image/jpeg"},
      {u".jpeg", u"application/octet-stream"},
      {u".ktx2", u"image/ktx2"},
      {u".gif", u"image/gif"},
      {u".kml", u"application/vnd.google-earth.kml+xml"},
      {u".kmz", u"application/vnd.google-earth.kmz"},
      {u"tileset.json", u"application/json"},  // taken from the last '.'
      {u"a.b.png", u"image/png"},
      {u"jpg", u"application/octet-stream"},  // no dot: the whole text
      {u"", u"application/octet-stream"},
      {u".", u"application/octet-stream"},
      {u".tar.gz", u"application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CNkString(c.ext).ToUtf8());
    EXPECT_EQ(std::u16string(GetMimeTypeByExt(c.ext)), c.mime);
  }
}

TEST(Mime, FileExtensionFromTheFileNameOnly) {
  EXPECT_EQ(GetFileExtension(u"/a/7_0_0.json"), u".json");
  EXPECT_EQ(GetFileExtension(u"/a.b/tile"), u"");
  EXPECT_EQ(GetFileExtension(u"\\a.b\\tile"), u"");
  EXPECT_EQ(GetFileExtension(u"x.tar.gz"), u".gz");
  EXPECT_EQ(GetFileExtension(u"/name."), u".");
  EXPECT_EQ(GetFileExtension(u""), u"");
}

TEST(Mime, ObjectCarriesTheTextInBothForms) {
  CNkObject* mime = MakeMimeObject(u".b3dm");
  char* ansi = GetMimeTypeText(mime);
  NkWChar* wide = GetMimeTypeTextW(mime);
  EXPECT_STREQ(ansi, "text/plain");
  EXPECT_EQ(std::u16string(wide), u"text/plain");
  nkFreeMem(ansi);
  nkFreeMem(wide);
  nkCloseHandle(mime);

  // Any object with a message answers it; none, NULL or a dead pointer answers NULL.
  CNkObject* plain = new CNkObject();
  EXPECT_EQ(GetMimeTypeText(plain), nullptr);
  plain->Release();
  EXPECT_EQ(GetMimeTypeText(nullptr), nullptr);
  EXPECT_EQ(GetMimeTypeTextW(nullptr), nullptr);
  EXPECT_EQ(GetMimeTypeText(reinterpret_cast<void*>(~uintptr_t{0})), nullptr);
  const NkErrorHandle error = NkErrorUtils::CreateError(6, u"url 参数无效");
  char* errorText = GetMimeTypeText(NkFromHandle(error));
  EXPECT_STREQ(errorText, "url 参数无效");
  nkFreeMem(errorText);
  nkCloseHandle(error);
}

}  // namespace
}  // namespace nktiles
