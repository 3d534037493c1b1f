// Texture compression to KTX2 and the import description. The conversion batch is a stub script
// (copies images, fails some, exits 1, finds nothing) or the real Convert2KTX.sh, with a hanging
// stub encoder or with basisu itself; what is stored is read back with the sqlite3 shell and npm
// ktx-parse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ContentTestKit.h"
#include "WorkspaceTestKit.h"
#include "content/ContentCalls.h"
#include "content/ContentLock.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkworkspace/ProjectContent.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;
using nkwstest::Jq;

using nkwstest::TakeText;

// Runs the texture conversion and the description update against model databases built for each
// test, then reads the stored rows with external tools. A test installs a batch script and an
// encoder in the install root, builds a database, calls the export and compares the KTXIMAGE
// column with what the script was made to produce. Work folders also lie in the install root and
// are named after the database's folder, so each test uses a group of its own. Because the scripts
// are shared state there, a test installs its batch before it converts.
fs::path Install() {
  return nktest::TestInstall::Init().Root();
}

// The file needs its execute bit as well as the interpreter line, because the batch is started as
// a program.
void WriteScript(const fs::path& file, const std::string& text) {
  nkwstest::WriteText(file, "#!/bin/sh\n" + text);
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Installs a conversion batch (and an encoder file beside it, which the tool check wants).
void InstallBatch(const std::string& script, const std::string& encoder = "exit 0\n") {
  WriteScript(Install() / "Convert2KTX.sh", script);
  // The copying stubs do not call the encoder, so its default body has nothing to do; the file has
  // only to exist.
  WriteScript(Install() / "basisu", encoder);
}
// Needs NK_BIN_DIR to name the folder that holds the real script and encoder. The function returns
// void because ASSERT_NE can be used only in such functions.
void InstallRealBatch(const std::string& encoder) {
  const char* bin = std::getenv("NK_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  fs::copy_file(fs::path(bin) / "Convert2KTX.sh", Install() / "Convert2KTX.sh",
                fs::copy_options::overwrite_existing);
  // An empty text selects the real basisu; any other text becomes the body of a stub encoder that
  // the real batch runs.
  if (encoder.empty())
    fs::copy_file(fs::path(bin) / "basisu", Install() / "basisu",
                  fs::copy_options::overwrite_existing);
  else
    WriteScript(Install() / "basisu", encoder);
}

// Copies each image unchanged to a .ktx2 file, so the stored result must equal the source bytes.
// It also records its argument count and its working folder in ran.txt. The "./" in front of each
// name keeps one that starts with a dash from being read as an option.
const char kCopyAll[] = R"sh(echo "$# $(pwd)" > ran.txt
for f in ./*; do
  case "$f" in *.png|*.jpg) cp -- "$f" "${f%.*}.ktx2" ;; esac
done
)sh";

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// NAME=hex(KTXIMAGE) of every texture, by NAME.
std::string Stored(const fs::path& db) {
  // A null KTXIMAGE is spelled out as 'NULL' because joining text with a null gives null, and
  // group_concat would then silently leave the row out.
  return nkwstest::Run("sqlite3 '" + db.string() +
                       "' \"select group_concat(n, ' ') from (select NAME || '=' || "
                       "case when KTXIMAGE is null then 'NULL' else hex(KTXIMAGE) end as n from "
                       "NK_TEXTURE order by NAME)\"");
}

// Upper-case digits match the output of SQLite's hex(): "J1" becomes 4A31. The bytes are taken as
// unsigned, since a negative value would index outside the digit table.
std::string Hex(const std::string& s) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

class TextureCompression : public ::testing::Test {
 protected:
  void SetUp() override {
    depot = nkwstest::MakeDepot("Main");
    // Removes a limit that the environment or an earlier test may have set, so only the test that
    // sets it sees one.
    unsetenv("NORKA_KTX_TIMEOUT");
  }
  // A model database "Main/<group>/city.nkd" with the given textures.
  fs::path Database(const std::string& group, const std::vector<nktest::TextureSpec>& textures,
                    bool withKtx = true) {
    // The folder name "group" also becomes part of the work folder's name, as Work shows; two
    // tests with the same group would see each other's files.
    const fs::path file = depot / group / "city.nkd";
    fs::create_directories(file.parent_path());
    nktest::ModelDbBuilder db(file);
    for (const auto& t : textures) db.Texture(t);
    if (!withKtx) db.WithoutKtxColumn();
    db.Log(1700000000, "import");
    db.Write();
    return file;
  }
  std::string Compress(const std::string& group, const char* format = "ktx") {
    // The database is named by depot, folder and file with backslashes, not by its path on disk.
    const std::string name = "Main\\" + group + "\\city.nkd";
    return TakeText(CompressDbTexturesA(name.c_str(), format));
  }
  fs::path Work(const std::string& group) {
    return Install() / "IntegrateModel" / ("convtex_" + group);
  }
  fs::path depot;
};

// Images are written and found again by NAME (not IMAGENAME), with a safe extension.
TEST_F(TextureCompression, StubCopiesEveryImage) {
  InstallBatch(kCopyAll);
  // The file extension comes from IMAGENAME only when it is usable: "jpg" is kept, while no
  // extension, one with a slash, an empty one and one of nine letters all become png. The stub
  // converts only .png and .jpg files, so a wrong fallback would leave a row unconverted.
  const fs::path db = Database("g1", {{"wall", "wall_image.jpg", Bytes("J1")},
                                      {"roof", "noext", Bytes("P2")},
                                      {"dash", "x.p/g", Bytes("P3")},
                                      {"tail", "ends.", Bytes("P4")},
                                      {"long", "a.abcdefghi", Bytes("P5")}});
  const std::string answer = Compress("g1");
  EXPECT_EQ(answer, R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Stored(db), "dash=" + Hex("P3") + " long=" + Hex("P5") + " roof=" + Hex("P2") +
                            " tail=" + Hex("P4") + " wall=" + Hex("J1"));
  for (const char* file : {"wall.jpg", "roof.png", "dash.png", "tail.png", "long.png"})
    EXPECT_TRUE(fs::exists(Work("g1") / file)) << file;
  // Started with no arguments in the work folder.
  EXPECT_EQ(nkwstest::ReadText(Work("g1") / "ran.txt"),
            "0 " + fs::canonical(Work("g1")).string() + "\n");
  // The work folder and its files stay after a successful run, which is why the tests can inspect
  // them.
  EXPECT_TRUE(fs::exists(Work("g1") / "sourceList.txt"));
}

TEST_F(TextureCompression, FormatsAndWorkNames) {
  InstallBatch(kCopyAll);
  Database("g2", {{"wall", "wall.png", Bytes("W")}});
  // A format other than "ktx" is answered with success but does nothing, as the absent work folder
  // shows. The match is on the whole word: neither "ktx2" nor "kt" counts.
  for (const char* format : {"ktx2", "png", "", "kt"}) {
    EXPECT_EQ(Compress("g2", format), R"({"Error":{"ErrorCode":0}})") << format;
    EXPECT_FALSE(fs::exists(Work("g2"))) << format;
  }
  // Capitals make no difference to the format, so this call does convert.
  EXPECT_EQ(Compress("g2", "KTX"), R"({"Error":{"ErrorCode":0}})");
  EXPECT_TRUE(fs::exists(Work("g2") / "wall.ktx2"));
  // The work name is the folder just above the database file, with either separator; a bare file
  // name has none and falls back to "ktx".
  EXPECT_EQ(TextureWorkName(u"Main\\g2\\city.nkd"), u"g2");
  EXPECT_EQ(TextureWorkName(u"Main/g2/city.nkd"), u"g2");
  EXPECT_EQ(TextureWorkName(u"city.nkd"), u"ktx");
  // The extension keeps its capitals, and one with a character such as "-" is replaced by png.
  EXPECT_EQ(ImageExtension(u"a.JPEG"), u"JPEG");
  EXPECT_EQ(ImageExtension(u".png"), u"png");
  EXPECT_EQ(ImageExtension(u"a.b-c"), u"png");
}

// A result an earlier run left is never stored; "convert/" results are; a failing batch stores
// what it made.
TEST_F(TextureCompression, StaleResultsFailuresAndConvertFolder) {
  // The stub treats its three images differently: "stale" gets no result, "moved" gets one under
  // convert/ and "fresh" gets one beside the image. It then exits with 1, although two results are
  // good.
  InstallBatch(R"sh(mkdir -p convert
for f in ./*.png; do
  b=${f%.*}
  case "$b" in
    ./stale) ;;
    ./moved) cp -- "$f" "convert/${b#./}.ktx2" ;;
    *) cp -- "$f" "$b.ktx2" ;;
  esac
done
exit 1
)sh");
  const fs::path db = Database("g3", {{"stale", "s.png", Bytes("S")},
                                      {"moved", "m.png", Bytes("M")},
                                      {"fresh", "f.png", Bytes("F")}});
  // Old results are planted in both places where results are looked for. If either were picked up,
  // "stale" would hold the bytes of OLD instead of staying NULL.
  nkwstest::WriteText(Work("g3") / "stale.ktx2", "OLD");
  nkwstest::WriteText(Work("g3") / "convert" / "stale.ktx2", "OLD");
  EXPECT_EQ(Compress("g3"), R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Stored(db), "fresh=" + Hex("F") + " moved=" + Hex("M") + " stale=NULL");
}

TEST_F(TextureCompression, Failures) {
  const fs::path db = Database("g4", {{"wall", "w.png", Bytes("W")}});
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* code;
  };
  // Code 12 means that a needed tool file is absent, and 14 that the batch was tried but gave no
  // result. The two missing-file cases install everything first and then remove one file, so only
  // that file can be the cause.
  const Case kCases[] = {
      {"batch finds nothing", [] { InstallBatch("exit 1\n"); }, "14"},
      {"batch cannot start",
       [] { nkwstest::WriteText(Install() / "Convert2KTX.sh", "#!/nonexistent/sh\n"); }, "14"},
      {"encoder missing",
       [] {
         InstallBatch(kCopyAll);
         fs::remove(Install() / "basisu");
       },
       "12"},
      {"script missing",
       [] {
         InstallBatch(kCopyAll);
         fs::remove(Install() / "Convert2KTX.sh");
       },
       "12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(Jq(".Error.ErrorCode", Compress("g4")), c.code);
    // A failed run must not touch the row, and the next case starts from the same database.
    EXPECT_EQ(Stored(db), "wall=NULL");
  }
  // No work folder can be made.
  InstallBatch(kCopyAll);
  // A plain file where the parent folder belongs stops the work folder from being created,
  // whatever rights the test runs with.
  fs::remove_all(Install() / "IntegrateModel");
  nkwstest::WriteText(Install() / "IntegrateModel", "a file");
  EXPECT_EQ(Jq(".Error.ErrorCode", Compress("g4")), "14");
  // Removed again because later conversions need a folder of this name.
  fs::remove(Install() / "IntegrateModel");
  // The database argument cannot lead outside the registered folders.
  for (const char* name :
       {"Main\\..\\..\\city.nkd", "../x/city.nkd", "/etc/city.nkd", "Nowhere\\g4\\city.nkd"}) {
    EXPECT_EQ(TakeText(CompressDbTexturesA(name, "ktx")),
              R"({"Error":{"ErrorCode":13,"DisplayText":"连接数据源错误！"}})")
        << name;
  }
  EXPECT_EQ(Jq(".Error.ErrorCode", TakeText(CompressDbTexturesA(nullptr, "ktx"))), "6");
  // A null format is an error, unlike an unknown one, which is answered with success.
  EXPECT_EQ(Jq(".Error.ErrorCode", TakeText(CompressDbTexturesA("Main\\g4\\city.nkd", nullptr))),
            "6");
}

// A NAME that is no plain file name never becomes a file, and the rest still converts.
TEST_F(TextureCompression, NamesThatAreNoFileNames) {
  InstallBatch(kCopyAll);
  const fs::path file = depot / "g5" / "city.nkd";
  fs::create_directories(file.parent_path());
  // The odd names go in through raw SQL with check constraints switched off, so that the
  // conversion itself has to cope with names a table check might refuse.
  nktest::ModelDbBuilder(file)
      .Texture({"good", "g.png", Bytes("G")})
      .Sql("PRAGMA ignore_check_constraints = 1")
      .Sql(
          "INSERT INTO NK_TEXTURE (NAME, IMAGENAME, IMAGE) VALUES ('..', 'x.png', x'41'), "
          "('../../escape', 'y.png', x'42'), ('-opt', 'z.png', x'43')")
      .Write();
  EXPECT_EQ(Compress("g5"), R"({"Error":{"ErrorCode":0}})");
  // "-opt" is an ordinary file name and is converted: its image byte 43 comes back. The names ".."
  // and "../../escape" keep NULL, and the call still succeeds.
  EXPECT_EQ(Stored(file), "-opt=43 ..=NULL ../../escape=NULL good=" + Hex("G"));
  EXPECT_FALSE(fs::exists(Install() / "IntegrateModel" / "...png"));
  // From IntegrateModel/convtex_g5 the name "../../escape" leads to the install root, which is
  // where the image would have appeared.
  EXPECT_FALSE(fs::exists(Install() / "escape.png"));
}

TEST_F(TextureCompression, AddsTheKtxColumnWhenMissing) {
  InstallBatch(kCopyAll);
  const fs::path db = Database("g6", {{"wall", "w.png", Bytes("W")}}, false);
  EXPECT_EQ(Compress("g6"), R"({"Error":{"ErrorCode":0}})");
  // The query reads KTXIMAGE by name, so it gives this answer only if the conversion added the
  // column and then filled it.
  EXPECT_EQ(Stored(db), "wall=" + Hex("W"));
}

// The real script bounds a hanging encoder with timeout; the other images still convert.
TEST_F(TextureCompression, HangingEncoderIsStopped) {
  // The stub takes its input from the fourth argument before the loop shifts the arguments away,
  // then copies it to the path after -output_file. "exec" replaces the shell with sleep, so
  // stopping the process leaves no sleeping child behind.
  InstallRealBatch(R"sh(in=$4
case "$in" in *hang*) exec sleep 60 ;; esac
while [ $# -gt 0 ]; do [ "$1" = -output_file ] && cp -- "$in" "$2"; shift; done
)sh");
  setenv("NORKA_KTX_TIMEOUT", "1", 1);
  const fs::path db = Database("g7", {{"hang", "h.png", Bytes("H")}, {"ok", "o.png", Bytes("O")}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Compress("g7"), R"({"Error":{"ErrorCode":0}})");
  // The bound lies well below the stub's sleep of 60 seconds, so a run that waited for the encoder
  // to end by itself can't pass, while a loaded machine still has room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(Stored(db), "hang=NULL ok=" + Hex("O"));
  unsetenv("NORKA_KTX_TIMEOUT");
}

// Two conversions of one work folder run one after the other.
TEST_F(TextureCompression, OneConversionPerWorkFolderAtATime) {
  InstallBatch(kCopyAll);
  const fs::path db = Database("g9", {{"wall", "w.png", Bytes("W")}});
  // Atomic because this thread reads it while the other may be writing. "answer" needs no such
  // care, as it is read only after the join.
  std::atomic<bool> done{false};
  std::string answer;
  {
    // The lock carries the name of the work folder, so holding it here stands in for another
    // conversion of the same group.
    CProjContentLock held(u"convtex_g9");
    ASSERT_TRUE(held.IsHeld());
    std::thread other([&] {
      answer = Compress("g9");
      done = true;
    });
    // Gives the other thread time to reach the lock. The missing image then shows that it waits
    // before it writes into the folder, not merely before it answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(fs::exists(Work("g9") / "wall.png"));
    // Must come before the join: the other thread waits for this lock, and joining first would
    // leave both waiting.
    held.lock.Release();
    other.join();
  }
  EXPECT_EQ(answer, R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Stored(db), "wall=" + Hex("W"));
}

// Builds a square PNG with 8-bit red, green and blue, because the real encoder needs a genuine
// image. Each row starts with a zero byte, the PNG filter type "none", followed by three bytes per
// pixel. The file is named by its size, so two sizes can share a folder.
std::vector<uint8_t> Png(const fs::path& folder, int size) {
  const fs::path file = folder / ("p" + std::to_string(size) + ".png");
  fs::create_directories(folder);
  nkwstest::Run(
      "python3 -c '\nimport struct, sys, zlib\nw = int(sys.argv[1])\n"
      "raw = b\"\".join(b\"\\0\" + bytes(v for x in range(w) for v in (x * 255 // w, y * 255 // w, "
      "(x ^ y) & 255)) for y in range(w))\n"
      "def chunk(t, d): return struct.pack(\">I\", len(d)) + t + d + struct.pack(\">I\", "
      "zlib.crc32(t + d))\n"
      "sys.stdout.buffer.write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", "
      "struct.pack(\">IIBBBBB\", "
      "w, w, 8, 2, 0, 0, 0)) + chunk(b\"IDAT\", zlib.compress(raw)) + chunk(b\"IEND\", "
      "b\"\"))\n' " +
      std::to_string(size) + " > '" + file.string() + "'");
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// With basisu itself every stored KTXIMAGE is a KTX2 file that ktx-parse reads whole.
TEST_F(TextureCompression, RealEncoderStoresKtx2) {
  InstallRealBatch("");
  const fs::path images = nktest::Folder("png");
  // The second image is named in capitals, "l.PNG", so the real batch has to accept that extension
  // too.
  const fs::path db =
      Database("g8", {{"small", "s.png", Png(images, 16)}, {"large", "l.PNG", Png(images, 64)}});
  ASSERT_EQ(Compress("g8"), R"({"Error":{"ErrorCode":0}})");
  // NK_NPM_DIR must name the folder whose node_modules holds ktx-parse.
  const char* npm = std::getenv("NK_NPM_DIR");
  ASSERT_NE(npm, nullptr);
  for (const char* name : {"small", "large"}) {
    SCOPED_TRACE(name);
    const fs::path out = images / (std::string(name) + ".ktx2");
    // writefile is a function of the sqlite3 shell, not of the SQLite library, so the blob has to
    // be extracted through the shell.
    nkwstest::Run("sqlite3 '" + db.string() + "' \"select writefile('" + out.string() +
                  "', KTXIMAGE) from NK_TEXTURE where NAME = '" + name + "'\"");
    const std::string report = nkwstest::Run(
        "node -e \"const k = require(process.argv[1] + '/node_modules/ktx-parse'); "
        "const c = k.read(new Uint8Array(require('fs').readFileSync(process.argv[2]))); "
        "console.log(JSON.stringify({w: c.pixelWidth, levels: c.levels.length, "
        "sc: c.supercompressionScheme, full: c.levels.every(l => l.levelData.length > 0)}))\" '" +
        std::string(npm) + "' '" + out.string() + "'");
    const int w = std::string(name) == "small" ? 16 : 64;
    // A full mipmap chain halves the width down to 1: 16, 8, 4, 2, 1 are 5 levels, and 64 gives 7.
    const int levels = w == 16 ? 5 : 7;
    EXPECT_EQ(report, "{\"w\":" + std::to_string(w) + ",\"levels\":" + std::to_string(levels) +
                          ",\"sc\":1,\"full\":true}");
  }
}

// The description goes to the last log row only.
TEST(ImportDescription, LastRowOnly) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  struct Case {
    int rows;
    const char* request;
    const char* answer;
    const char* descs;
  };
  // A description that is no string, here 12, still succeeds and clears the last row. A log
  // without rows has nothing to update; its null answer means that only code 16 is compared below.
  // Text that is not JSON changes no row.
  const Case kCases[] = {
      {3, R"({"description":"新说明"})", R"({"Error":{"ErrorCode":0}})", "d0|d1|新说明"},
      {1, R"({"description":"only"})", R"({"Error":{"ErrorCode":0}})", "only"},
      {3, R"({"description":12})", R"({"Error":{"ErrorCode":0}})", "d0|d1|"},
      {0, R"({"description":"x"})", nullptr, ""},
      {2, "not json", R"({"Error":{"ErrorCode":6,"DisplayText":"更新入库说明参数错误：not json"}})",
       "d0|d1"},
  };
  // Numbers the files so that each case has its own database; m0.nkd is used once more after the
  // loop.
  int i = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    const fs::path file = depot / "p" / ("m" + std::to_string(i++) + ".nkd");
    fs::create_directories(file.parent_path());
    nktest::ModelDbBuilder db(file);
    for (int r = 0; r < c.rows; ++r) db.Log(1700000000 + r, "d" + std::to_string(r));
    db.Write();
    const std::string name = "Main/p/" + file.filename().string();
    const std::string answer = TakeText(UpdateDescriptionA(name.c_str(), c.request));
    if (c.answer != nullptr)
      EXPECT_EQ(answer, c.answer);
    else
      EXPECT_EQ(Jq(".Error.ErrorCode", answer), "16") << answer;
    // coalesce shows a null description as an empty string, so the row keeps its place between the
    // bars. The column name is quoted because DESC is an SQL keyword.
    EXPECT_EQ(
        nkwstest::Run("sqlite3 '" + file.string() +
                      "' \"select coalesce(group_concat(coalesce(\\\"DESC\\\", ''), '|'), '') from "
                      "(select \\\"DESC\\\" from NK_DATAOPLOG order by OBJID)\""),
        c.descs);
  }
  EXPECT_EQ(Jq(".Error.ErrorCode", TakeText(UpdateDescriptionA("Main/p/m0.nkd", nullptr))), "6");
  EXPECT_EQ(TakeText(UpdateDescriptionA("Main/../m0.nkd", "{}")),
            R"({"Error":{"ErrorCode":13,"DisplayText":"连接数据源错误！"}})");
}

}  // namespace
}  // namespace nkworkspace
