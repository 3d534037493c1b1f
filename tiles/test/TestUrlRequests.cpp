// The URL export on fixture data sources: what each URL answers (bytes, length, data-type code,
// MIME text), read-only stores with their JSON, JSONP and imagery paths, built-in glb files, the
// errors, and the exception log of the guard.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "RouterTestSupport.h"
#include "nkos/NkOsFile.h"
#include "nktiles/MimeObject.h"
#include "router/TileUrlRoute.h"
#include "router/UrlRouter.h"

namespace nktiles {
namespace {

using nktest::HandleGuard;
using routertest::ErrorOf;
using routertest::Fixtures;

// Start value of the type output. The tables below expect codes between 0 and 6, so "type -7" in a
// result shows that the call returned without writing a type.
constexpr int kUntouched = -7;

struct UrlAnswer {
  bool answered = false;
  std::string bytes;
  uint32_t length = 0;
  int type = kUntouched;
  // Stays "none" when the call hands out no MIME object, as the JSONP rows expect.
  std::string mime = "none";
  std::string error = "none";
};

// Makes one call of the export and copies what it hands out into plain values. The bytes, the MIME
// text and the MIME handle are released here and the error handle is left to its guard, so the
// tests compare results without any cleanup of their own.
UrlAnswer Ask(const char* ds, const char* url) {
  Fixtures();
  UrlAnswer a;
  CNkObject* mime = reinterpret_cast<CNkObject*>(0x10);  // cleared at entry
  HandleGuard error;
  char* bytes = GetDataByURLEx(ds, url, &a.length, &a.type, &mime, error.Out());
  a.answered = bytes != nullptr;
  // Read whether or not bytes came back, so that a MIME object handed out with a failed request
  // shows up in the description.
  if (mime != nullptr) {
    char* text = GetMimeTypeText(mime);
    a.mime = text != nullptr ? text : "(no text)";
    nkFreeMem(text);
    nkCloseHandle(mime);
  }
  if (bytes != nullptr) {
    // A JSON or JSONP text ends with a NUL that its length does not count.
    if (a.mime == "application/json" || a.mime == "none") {
      // This reads one byte past the counted length, which is valid only for text answers with
      // their uncounted NUL. JSONP answers arrive here as "none" because they carry no MIME
      // object.
      EXPECT_EQ(bytes[a.length], 0);
    }
    // Copying by length keeps NUL bytes inside binary answers, which a copy as a C string would
    // cut short.
    a.bytes.assign(bytes, a.length);
    nkFreeMem(bytes);
  } else {
    EXPECT_EQ(a.length, 0u);
  }
  a.error = ErrorOf(error.Get());
  return a;
}

// Puts an outcome on one line for comparison with a table row. For a failure the fixed parts come
// first and the error and MIME text last, so a row can stop before the wording it does not want to
// pin down.
std::string Describe(const UrlAnswer& a) {
  if (!a.answered)
    return "NULL type " + std::to_string(a.type) + " error " + a.error + " mime " + a.mime;
  return "type " + std::to_string(a.type) + " " + a.mime;
}

// Failed requests on these sources leave the type at -7, even "/7_5_9999.json", whose ids are well
// formed and whose tile is missing. The type is therefore written only with an answer here, unlike
// in the read-only stores further down.
TEST(UrlRequests, WritableDataSources) {
  const struct {
    const char* ds;
    const char* url;
    const char* expect;
  } cases[] = {
      {"small", "/7_0_0.json", "type 0 application/json"},
      {"small", "7_5_0.json?x=1", "type 0 application/json"},
      {"small", "/7_12.json", "type 1 application/json"},
      {"small", "/5/200/7_5_150_ver5f1a2b3cn.json", "type 1 application/json"},
      {"tex", "/images/wall.png", "type 5 image/png"},
      {"tex", "/a/images/wall.ktx2", "type 5 image/ktx2"},
      {"demo/proj/small.nkd", "/blk/nkinbuilt_box.glb", "type 4 text/plain"},
      {"demo/proj/small.nkd", "/blk/nkinbuilt_box_k.glb", "type 4 text/plain"},
      {"small", "/1__2.json", "NULL type -7 error 6 URL Error!!! mime none"},
      {"small", "/abc.json", "NULL type -7 error 6 Invalid id number!!! mime none"},
      {"small", "/7_3_55.png", "NULL type -7 error 6 Unsupport file type /7_3_55.png mime none"},
      {"small", "/blk/box1.glb", "NULL type -7 error 6 URL Error!!! mime none"},
      {"small", "/7_5_9999.json", "NULL type -7 error 2 "},
      {"small", "/blk/nkinbuilt_box.glb",
       "NULL type -7 error 6 Can't get the proj for the NKINBUILT glb!!! mime none"},
      {"other/small", "/blk/nkinbuilt_box.glb",
       "NULL type -7 error 6 Can't get the depot other for the NKINBUILT glb!!! mime none"},
      {"demo/proj/small.nkd", "/blk/nkinbuilt_nosuch.glb", "NULL type -7 error 2 打开文件 "},
      {"demo/proj/small.nkd", "/blk/nkinbuilt_..", "NULL type -7 error 6 URL Error!!! mime none"},
      {"demo/proj/small.nkd", "/blk/..\\..\\nkinbuilt_..", "NULL type -7 error 6 URL Error!!!"},
      {"nosuch", "/7_0_0.json", "NULL type -7 error 2 "},
      {nullptr, "/7_0_0.json", "NULL type -7 error 6 url 参数无效 mime none"},
      {"small", nullptr, "NULL type -7 error 6 url 参数无效 mime none"},
  };
  for (const auto& c : cases) {
    // NULL is replaced by a word first, because building a std::string from a null pointer is
    // undefined.
    SCOPED_TRACE(std::string(c.ds ? c.ds : "NULL") + " " + (c.url ? c.url : "NULL"));
    const std::string got = Describe(Ask(c.ds, c.url));
    // Only the length of the expected text is compared. The row "NULL type -7 error 2 " thus
    // accepts any message after the code, and the full text is printed on a mismatch.
    EXPECT_EQ(got.substr(0, std::strlen(c.expect)), c.expect) << got;
  }
}

// Links planted in a project's built-in glb folder, for the folder itself or for the project
// folder above it: nothing outside the depot is read.
TEST(UrlRequests, BuiltInGlbFilesThroughLinksAreRefused) {
  namespace fs = std::filesystem;
  const fs::path depot = Fixtures().depot, outside = routertest::Root() / "outside-glb";
  // The outside folder serves two links: a linked built-in folder finds box.glb directly in it,
  // while a linked project folder finds it under includeGLB. Both copies must exist, or a refusal
  // could just mean a missing file.
  fs::create_directories(outside / "includeGLB");
  for (const fs::path& p : {outside / "box.glb", outside / "includeGLB/box.glb"})
    std::ofstream(p) << "outside";
  fs::create_directories(depot / "ok/includeGLB");
  std::ofstream(depot / "ok/includeGLB/box.glb") << "inside";
  fs::create_directories(depot / "file/includeGLB");
  fs::create_symlink(outside / "box.glb", depot / "file/includeGLB/box.glb");
  fs::create_directories(depot / "folder");
  fs::create_symlink(outside, depot / "folder/includeGLB");
  fs::create_symlink(outside, depot / "project");
  // Each project needs its own database for the data source to open. "project" is left out because
  // it is a link; its x.nkd is put into the outside folder below and seen through the link.
  for (const char* project : {"ok", "file", "folder"})
    fs::copy_file(depot / "proj/small.nkd", depot / project / "x.nkd");
  fs::copy_file(depot / "proj/small.nkd", outside / "x.nkd");
  const struct {
    const char* dataSource;
    bool served;
  } cases[] = {
      {"demo/ok/x.nkd", true},  // a plain file of the built-in folder
      {"demo/file/x.nkd", false},
      {"demo/folder/x.nkd", false},
      {"demo/project/x.nkd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataSource);
    const UrlAnswer a = Ask(c.dataSource, "/blk/nkinbuilt_box.glb");
    EXPECT_EQ(a.answered, c.served) << Describe(a);
    // The two files differ in content, so this also tells which one was read: "inside" for the
    // plain file, and nothing at all for the links.
    EXPECT_EQ(a.bytes, c.served ? "inside" : "");
  }
}

// If the length counted the closing NUL, the last copied byte would be 0 and not '}'.
TEST(UrlRequests, JsonAnswersCountNoNul) {
  const UrlAnswer root = Ask("small", "/7_0_0.json");
  ASSERT_TRUE(root.answered);
  EXPECT_EQ(root.length, root.bytes.size());
  EXPECT_EQ(root.bytes.front(), '{');
  EXPECT_EQ(root.bytes.back(), '}');
  const UrlAnswer glb = Ask("demo/proj/small.nkd", "/blk/nkinbuilt_box.glb");
  EXPECT_EQ(glb.bytes, routertest::kBoxGlb);  // bytes as stored, all of them
}

// Here the type is 6 for failures too, so it is written before the path is looked up. In the
// imagery rows "/3/6/5" has its last two parts swapped to "/3/5/6.jpg", which is why both requests
// return "jpg-3-5-6".
TEST(UrlRequests, ReadOnlyStores) {
  const struct {
    const char* ds;
    const char* url;
    const char* expect;
    const char* bytes;
  } cases[] = {
      {"store", "/tileset.json", "type 6 application/json", routertest::kStoreTilesetJson},
      {"store", "/TILESET.JSON", "NULL type 6 error 2 ", ""},  // paths are exact
      {"store", "/tiles/1/2.b3dm", "type 6 text/plain", "b3dm-1-2"},
      {"store", "data/x", "type 6 image/png", "png-x"},  // the stored type names the MIME
      {"store", "/tile?callback=cb", "type 6 none", "cb({\"name\":\"store\",\"tiles\":[\"a\"]});"},
      {"store", "/tile?a=1&callback= jQuery_1.f ", "type 6 none",
       "jQuery_1.f({\"name\":\"store\",\"tiles\":[\"a\"]});"},
      {"store", "/tile?callback=alert(document.domain);x", "NULL type 6 error 6 callback", ""},
      {"store", "/tile?callback=</script><script>x", "NULL type 6 error 6 callback", ""},
      {"store", "/../store.nkt", "NULL type 6 error 2 ", ""},
      {"store", "/nosuch.b3dm", "NULL type 6 error 2 ", ""},
      {"earth.nkd", "/3/6/5", "type 6 image/jpeg", "jpg-3-5-6"},  // z/x/y asked, z/y/x stored
      {"earth.nkd", "/3/5/6.jpg", "type 6 image/jpeg", "jpg-3-5-6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ds) + " " + c.url);
    const UrlAnswer a = Ask(c.ds, c.url);
    const std::string got = Describe(a);
    EXPECT_EQ(got.substr(0, std::strlen(c.expect)), c.expect) << got;
    EXPECT_EQ(a.bytes, c.bytes);
  }
}

// A body that throws inside the guard: NULL, and one record in the install folder's log folder
// with the step reached and the arguments, the query's values hidden.
TEST(UrlRequests, ExceptionLogRecord) {
  Fixtures();
  const std::filesystem::path logs = routertest::Root() / "log";
  // Records of earlier runs or tests would upset the count of two below, so the folder is emptied
  // first and the guard has to create it again.
  std::filesystem::remove_all(logs);
  const char* url = "/7_0_0.json?token=secret\nforged";
  UrlRequestProgress progress{"small", url, UrlStep::kStarted};
  char* answer = GuardUrlRequest(progress, [&]() -> char* {
    // The step is changed inside the body, so the guard must read it from the caller's object
    // after the throw. This record shows 4, while the second body never moves on from the start
    // and shows 0.
    progress.step = UrlStep::kReadOnlyTest;
    throw std::bad_alloc();
  });
  EXPECT_EQ(answer, nullptr);
  UrlRequestProgress nulls{nullptr, nullptr, UrlStep::kStarted};
  // An int is not a std::exception, so this passes only if the guard catches exceptions of every
  // type. The null arguments must be logged as "null" and not read.
  GuardUrlRequest(nulls, []() -> char* { throw 7; });

  std::vector<std::string> records;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) {
    EXPECT_TRUE(entry.path().extension() == ".log") << entry.path();
    // A colon, as in a written time of day, is not allowed in Windows file names.
    EXPECT_EQ(entry.path().filename().string().find(':'), std::string::npos);
    nkos::Buffer file;
    ASSERT_TRUE(nkos::ReadWholeFile(entry.path().string(), file, 1 << 20));
    records.emplace_back(reinterpret_cast<const char*>(file.data), file.size);
  }
  // Directory order is unspecified. The two texts are equal up to the step digit, so sorting puts
  // step 0 before step 4.
  std::sort(records.begin(), records.end());
  ASSERT_EQ(records.size(), 2u) << "one file per exception";
  EXPECT_EQ(records[0], "nkGetDataByURL异常错误，错误位置:0\n参数(null,null)");
  EXPECT_EQ(records[1], "nkGetDataByURL异常错误，错误位置:4\n参数(small,/7_0_0.json?token=***)");
}

}  // namespace
}  // namespace nktiles
