// Dynamic annotations: adds, lists, edits and deletes against the stored annotation.json and the
// picture files; picture formats against real samples checked with `file`; the arguments that
// must not reach the disk.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "AnnotationsTestKit.h"
#include "annotations/CTalDynAnnotation.h"
#include "nkfcu/NkHostApi.h"

namespace nkworkspace {
namespace {
using nkwstest::Bytes;
using nkwstest::Jq;
using nkwstest::ReadText;
using nkwstest::Take;
using nkwstest::WriteText;
namespace fs = std::filesystem;

// Fixture for tests against a depot "Main" and its project P1. The helpers go through the
// library's exported calls, while Stored and ReadText look at the files themselves, so a test can
// compare what was answered with what reached the disk. Answers pass through Take, which frees
// them.
class Annotations : public ::testing::Test {
 protected:
  void SetUp() override {
    m_depot = nkwstest::MakeDepot("Main");
    // Only the path is set here. Tests such as ReadsMakeNoFolder need P1 to be absent until the
    // library creates it.
    m_notes = m_depot / "P1" / "annotations";
  }
  // Adds a type 0 annotation without picture data, and checks on each call that the ok flag and
  // the error code agree: ok is true exactly when the code is 0.
  nktest::Answer AddText(const char* content, const char* user = "u1") {
    bool ok = false;
    nktest::Answer a =
        Take(AddDynAnnotation(user, "用户", "Main", "P1", 0, content, "1,2,3", nullptr, 0, &ok));
    EXPECT_EQ(ok, nktest::ErrorCodeOf(a) == 0);
    return a;
  }
  // Adds a type 1 annotation. The content "ignored" is passed on purpose: AddAndListInFileOrder
  // checks that a picture item stores no content member. A caller that only needs the answer
  // leaves ok NULL.
  nktest::Answer AddPicture(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
    return Take(AddDynAnnotation("u1", "用户", "Main", "P1", 1, "ignored", "p", bytes.data(),
                                 uint32_t(bytes.size()), ok));
  }
  nktest::Answer List() { return Take(GetDynAnnotations("Main", "P1", nullptr)); }
  // Fetches a picture as a byte string, or nullopt when the call answers NULL; type is written
  // only when there is a picture.
  std::optional<std::string> Picture(uint32_t id, std::string* type = nullptr) {
    int len = -1;
    char ext[16] = "unchanged";
    // Goes in as the capacity of ext, 16 bytes, and comes back as the size the type text needs,
    // including its NUL.
    int extLen = sizeof ext;
    uint8_t* p = GetAnnotationImg("Main", "P1", id, &len, ext, &extLen, nullptr);
    if (p == nullptr) return std::nullopt;
    // Built with the length from the call, since picture bytes may contain zeros, and copied
    // before the buffer is freed.
    std::string bytes(reinterpret_cast<char*>(p), size_t(len));
    nkFreeMem(p);
    if (type) *type = ext;
    return bytes;
  }
  // Runs a jq filter on the stored file, so the check does not depend on the library reading back
  // its own output.
  std::string Stored(const std::string& filter) {
    return Jq(filter, (m_notes / "annotation.json").string(), true);
  }
  fs::path m_depot, m_notes;
};

// The PNG signature and two more bytes. It is no decodable image, but the adds judge the format by
// the leading bytes, so this is enough for an extension of .png.
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
// The start of a JFIF file; FF D8 FF is what selects .jpeg.
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};

// Both kinds share one id sequence: the text gets 1 and the picture 2, so lastId ends at 2 and the
// picture file is named uploadIMG2.png after its id.
TEST_F(Annotations, AddAndListInFileOrder) {
  const nktest::Answer first = AddText("第一");
  EXPECT_EQ(nktest::MemberOrder(first.json, ""), (std::vector<std::string>{"Error", "Content"}));
  EXPECT_EQ(first.json["Content"]["id"], 1);
  EXPECT_EQ(nktest::MemberOrder(first.json, "Content"), (std::vector<std::string>{"id", "date"}));
  const nktest::Answer picture = AddPicture(kPng);
  EXPECT_EQ(picture.json["Content"]["id"], 2);
  EXPECT_EQ(picture.json["Content"]["imgUrl"], "/dynlabel/img/Main/P1/2");
  // The stored items and their member order, read by jq.
  EXPECT_EQ(Stored(".annotations[0]|keys_unsorted"),
            R"(["id","userId","userName","depot","projectId","date","type","position","content"])");
  // A picture item has imgSrc, the bare file name, where a text item has content.
  EXPECT_EQ(Stored(".annotations[1]|[.type,.imgSrc,has(\"content\")]"),
            R"([1,"uploadIMG2.png",false])");
  EXPECT_EQ(Stored(".lastId"), "2");
  EXPECT_EQ(ReadText(m_notes / "uploadIMG2.png"), Bytes(kPng));
  // Listed items leave out the stored depot and projectId, and a picture shows imgUrl, made of
  // depot, project and id, instead of its file name.
  const nktest::Answer list = List();
  ASSERT_EQ(list.json["Content"].size(), 2u);
  EXPECT_EQ(nktest::MemberOrder(list.json, "Content/0"),
            (std::vector<std::string>{"id", "userId", "userName", "date", "type", "position",
                                      "content"}));
  EXPECT_EQ(list.json["Content"][0]["content"], "第一");
  EXPECT_EQ(list.json["Content"][0]["userName"], "用户");
  EXPECT_EQ(list.json["Content"][1]["imgUrl"], "/dynlabel/img/Main/P1/2");
  EXPECT_FALSE(list.json["Content"][1].contains("content"));
  // The date has the "YYYY-MM-DD hh:mm:ss" form.
  const std::string date = list.json["Content"][0]["date"];
  // 10 characters of date, a space and 8 of time make 19; index 4 is the first dash and index 13
  // the first colon.
  EXPECT_EQ(date.size(), 19u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[13], ':');
}

// Items as a hand or another program may have left them; every one is read on its own.
TEST_F(Annotations, ListReadsEachItemAlone) {
  // Four elements, three of them objects: the bare 7 is skipped, id 2.9 is cut to 2, and the last
  // item has no id and reads as 0.
  WriteText(m_notes / "annotation.json",
            R"({"annotations":[{"id":1,"userName":"甲","type":0,"content":"x"},7,)"
            R"({"id":2.9,"type":1},{"type":0}],"lastId":3,"other":{"kept":true}})");
  const nktest::Answer list = List();
  ASSERT_EQ(list.json["Content"].size(), 3u);
  EXPECT_EQ(list.json["Content"][1]["id"], 2);
  EXPECT_EQ(list.json["Content"][1]["userName"], "");  // not the previous item's
  // The item has no imgSrc, yet it lists a URL: type and id alone decide it.
  EXPECT_EQ(list.json["Content"][1]["imgUrl"], "/dynlabel/img/Main/P1/2");
  EXPECT_EQ(list.json["Content"][2]["id"], 0);
  EXPECT_EQ(list.json["Content"][2]["content"], "");
  // lastId 3 → the next add is 4, and other members stay.
  EXPECT_EQ(AddText("y").json["Content"]["id"], 4);
  EXPECT_EQ(Stored(".other"), R"({"kept":true})");
}

// One starting state of annotation.json and what a text add must answer to it. When the add fails,
// file is also the expected content afterwards, and nextId is not looked at.
struct StoredCase {
  const char* what;
  const char* file;  // nullptr: no annotation.json
  int addCode;       // error code of an add
  int nextId;        // id the add gets when it succeeds
};

// The codes tell the causes apart: 16 for an annotations member that is no array, 1 for a lastId
// that is missing, not a number or out of range, 5 for text that does not parse. A usable lastId
// is cut to a whole number and raised by one, so 7.9 gives 8.
TEST_F(Annotations, StoredDocumentCases) {
  const StoredCase cases[] = {
      {"no file: the first id", nullptr, 0, 1},
      {"lastId 7.9 is cut to 7", R"({"annotations":[],"lastId":7.9})", 0, 8},
      {"annotations not an array", R"({"annotations":{},"lastId":1})", 16, 0},
      {"lastId not a number", R"({"annotations":[],"lastId":"1"})", 1, 0},
      {"lastId missing", R"({"annotations":[]})", 1, 0},
      {"lastId beyond the id range", R"({"annotations":[],"lastId":1e20})", 1, 0},
      {"lastId negative", R"({"annotations":[],"lastId":-5})", 1, 0},
      {"not JSON: kept, never replaced", R"({"annotations":[{"id":1)", 5, 0},
      {"empty file", "", 5, 0},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an empty folder, so neither a file nor a lastId carries over from the
    // row before.
    fs::remove_all(m_notes);
    fs::create_directories(m_notes);
    if (c.file != nullptr) WriteText(m_notes / "annotation.json", c.file);
    const nktest::Answer a = AddText("t");
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.addCode) << a.text;
    if (c.addCode == 0) {
      EXPECT_EQ(a.json["Content"]["id"], c.nextId);
    } else {
      // file is not NULL here: the one row without a file expects success.
      EXPECT_EQ(ReadText(m_notes / "annotation.json"), c.file);  // untouched
    }
  }
}

TEST_F(Annotations, ErrorTexts) {
  WriteText(m_notes / "annotation.json", R"({"annotations":{},"lastId":1})");
  const nktest::Answer a = AddText("t");
  // The text ends with the full path of the document, so it names which project's file is at
  // fault.
  EXPECT_EQ(nktest::DisplayTextOf(a),
            "动态标注存储文件内容错误，Json=" + (m_notes / "annotation.json").string());
  // Starts as true so that the failing call has to clear it.
  bool ok = true;
  nktest::Answer bad = Take(AddDynAnnotation("u", "n", "Nope", "P1", 0, "t", "p", nullptr, 0, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(nktest::ErrorCodeOf(bad), 2);
  EXPECT_EQ(nktest::DisplayTextOf(bad), "仓库 Nope 未定义");
  EXPECT_FALSE(fs::exists(m_depot / "Nope"));
}

TEST_F(Annotations, PictureEdgeCases) {
  bool ok = true;
  // These bytes begin like a PNG, so it is the length that gets them refused.
  const std::vector<uint8_t> six = {0x89, 'P', 'N', 'G', 0x0D, 0x0A};
  nktest::Answer a = AddPicture(six, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(nktest::ErrorCodeOf(a), 5);
  EXPECT_EQ(nktest::DisplayTextOf(a), "上传的图片数据错误");
  // A NULL pointer with a length of 100 must be answered as bad data, not read.
  a = Take(AddDynAnnotation("u", "n", "Main", "P1", 1, "c", "p", nullptr, 100, &ok));
  EXPECT_EQ(nktest::DisplayTextOf(a), "上传的图片数据错误");
  // Long enough, but no known format starts with 0x00, so the text differs from the one for bad
  // data.
  const std::vector<uint8_t> unknown = {0x00, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(nktest::DisplayTextOf(AddPicture(unknown)), "未识别所上传图片的格式");
  // 52428801 is 50 × 1024 × 1024 + 1, one byte over the cap. The BM start makes it a recognised
  // format, so only the size can refuse it.
  std::vector<uint8_t> huge(52428801, 0);
  huge[0] = 'B';
  huge[1] = 'M';
  EXPECT_EQ(nktest::DisplayTextOf(AddPicture(huge)), "上传的图片数据错误");
  huge.pop_back();  // exactly the cap is taken
  EXPECT_EQ(nktest::ErrorCodeOf(AddPicture(huge)), 0);
  // Nothing of the refused adds is stored.
  EXPECT_EQ(Stored(".annotations|length"), "1");
  EXPECT_FALSE(fs::exists(m_notes / "uploadIMG1.png"));
}

// The first bytes choose the extension; a listed first byte with other bytes after it gives a
// picture without extension.
TEST(AnnotationPictures, FormatTable) {
  struct Row {
    const char* bytes;
    // Three outcomes: an extension with its dot, "" when the first byte is known but the later
    // ones do not fit, and nullopt when the first byte itself is unknown.
    std::optional<std::u16string> extension;
  };
  // Near misses show which bytes count. "GIFx9a." is still .gif while "GIF8xa." is not, so the
  // fourth byte is not compared but the fifth is; "MM.*" passes with any third byte such as the
  // dot here.
  const Row rows[] = {
      {"BM.....", u".bmp"},
      {"BA.....", u""},
      {"GIF89a.", u".gif"},
      {"GIF87a.", u".gif"},
      {"GIFx9a.", u".gif"},
      {"GIF8xa.", u""},
      {"GIX89a.", u""},
      {"II*....", u".tif"},
      {"MM.*...", u".tif"},
      {"MX.....", u""},
      {"\x89PNG...", u".png"},
      {"\x89QNG...", u""},
      {"\xFF\xD8\xFF....", u".jpeg"},
      {"\xFF\xD9.....", u""},
      {"X......", std::nullopt},
      {"a......", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    // Only a pointer is passed, no length, so each row must be long enough for what the function
    // reads; all have seven bytes.
    EXPECT_EQ(PictureExtension(reinterpret_cast<const uint8_t*>(r.bytes)), r.extension);
  }
}

// Real pictures of every format: `file` recognises each sample, the add keeps its bytes under
// the extension, and the picture comes back with its type text.
TEST_F(Annotations, RealSamples) {
  const fs::path samples = nktest::Folder("samples");
  uint32_t id = 0;
  for (const nkwstest::Picture& p : nkwstest::SamplePictures()) {
    SCOPED_TRACE(p.kind);
    // id still holds the previous round's value, 0 at first, so the samples are named s0, s1 and
    // so on, and the two GIFs do not overwrite each other.
    const fs::path sample = samples / (std::string("s") + std::to_string(id) + p.extension);
    WriteText(sample, Bytes(p.bytes));
    // Checks the sample before the library sees it, so a badly built sample is not mistaken for a
    // failure of the add.
    EXPECT_NE(nkwstest::FileKind(sample).find(p.kind), std::string::npos)
        << nkwstest::FileKind(sample);
    const nktest::Answer a = AddPicture(p.bytes);
    ASSERT_EQ(nktest::ErrorCodeOf(a), 0) << a.text;
    id = a.json["Content"]["id"];
    const fs::path stored = m_notes / ("uploadIMG" + std::to_string(id) + p.extension);
    EXPECT_EQ(ReadText(stored), Bytes(p.bytes));
    EXPECT_NE(nkwstest::FileKind(stored).find(p.kind), std::string::npos);
    std::string type;
    EXPECT_EQ(Picture(id, &type), Bytes(p.bytes));
    // The type text is the extension without its dot.
    EXPECT_EQ("." + type, p.extension);
  }
}

// The text gets id 1 and the JPEG id 2; the calls below rely on these numbers.
TEST_F(Annotations, PictureExport) {
  AddText("text");
  AddPicture(kJpeg);
  bool ok = true;
  int len = -1;
  // An id without picture, and an unknown one: NULL, ok cleared, len untouched.
  for (uint32_t id : {1u, 9u}) {
    // Set again for each id, as the call before has cleared it.
    ok = true;
    EXPECT_EQ(GetAnnotationImg("Main", "P1", id, &len, nullptr, nullptr, &ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(len, -1);
  }
  // No type buffer: the picture, and the size the type text needs.
  int need = 0;
  // A NULL type buffer with a length pointer asks for the size only, and is no error.
  uint8_t* p = GetAnnotationImg("Main", "P1", 2, &len, nullptr, &need, &ok);
  ASSERT_NE(p, nullptr);
  nkFreeMem(p);
  EXPECT_TRUE(ok);
  EXPECT_EQ(len, int(kJpeg.size()));
  EXPECT_EQ(need, 5);  // "jpeg" + NUL
  // A buffer too small: the need again, nothing copied.
  char small[4] = "abc";
  int smallLen = 4;
  p = GetAnnotationImg("Main", "P1", 2, &len, small, &smallLen, &ok);
  nkFreeMem(p);
  EXPECT_EQ(smallLen, 5);
  EXPECT_STREQ(small, "abc");
  // A NULL len: NULL.
  EXPECT_EQ(GetAnnotationImg("Main", "P1", 2, nullptr, nullptr, nullptr, &ok), nullptr);
  EXPECT_FALSE(ok);
  // A stored name that would leave the folder is never opened.
  WriteText(m_depot / "P1" / "secret.jpeg", "SECRET!");
  WriteText(m_notes / "annotation.json",
            R"({"annotations":[{"id":5,"type":1,"imgSrc":"../secret.jpeg"}],"lastId":5})");
  EXPECT_EQ(Picture(5), std::nullopt);
}

// Takes one annotation through picture, picture of another format, and text. After each step the
// folder may hold only the file that the current item names.
TEST_F(Annotations, EditCases) {
  AddPicture(kPng);  // id 1
  // PNG with PNG: one file, rewritten.
  std::vector<uint8_t> png2 = kPng;
  // One more byte makes the new content differ from the old, so a skipped write would show.
  png2.push_back('2');
  nktest::Answer a = Take(EditDynAnnotation("Main", "P1", 1, "c", "u2", "乙", png2.data(),
                                            uint32_t(png2.size()), nullptr));
  ASSERT_EQ(nktest::ErrorCodeOf(a), 0) << a.text;
  EXPECT_EQ(nktest::MemberOrder(a.json, "Content"),
            (std::vector<std::string>{"userName", "date", "imgUrl"}));
  EXPECT_EQ(ReadText(m_notes / "uploadIMG1.png"), Bytes(png2));
  // PNG with JPEG: the new file written, the old one gone.
  a = Take(EditDynAnnotation("Main", "P1", 1, "c", "u3", "丙", kJpeg.data(), uint32_t(kJpeg.size()),
                             nullptr));
  ASSERT_EQ(nktest::ErrorCodeOf(a), 0);
  EXPECT_FALSE(fs::exists(m_notes / "uploadIMG1.png"));
  EXPECT_EQ(ReadText(m_notes / "uploadIMG1.jpeg"), Bytes(kJpeg));
  // Picture into text: the picture goes, "content" comes, id/depot/project/position stay.
  bool ok = false;
  // NULL data with length 0 is what turns the item into text.
  a = Take(EditDynAnnotation("Main", "P1", 1, "现在是文字", "u4", "丁", nullptr, 0, &ok));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(a.json["Content"].contains("imgUrl"));
  EXPECT_FALSE(fs::exists(m_notes / "uploadIMG1.jpeg"));
  // The same member order as a freshly added text item, so an item that was once a picture cannot
  // be told apart by its shape.
  EXPECT_EQ(Stored(".annotations[0]|keys_unsorted"),
            R"(["id","userId","userName","depot","projectId","date","type","position","content"])");
  EXPECT_EQ(Stored(".annotations[0]|[.type,.content,.userName,.position,has(\"imgSrc\")]"),
            R"([0,"现在是文字","丁","p",false])");
  // Edits use up no id.
  EXPECT_EQ(Stored(".lastId"), "1");
  // Unknown ids, and a refused picture that changes nothing.
  const std::string before = ReadText(m_notes / "annotation.json");
  a = Take(EditDynAnnotation("Main", "P1", 7, "x", "u", "n", nullptr, 0, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(nktest::ErrorCodeOf(a), 2);
  EXPECT_EQ(nktest::DisplayTextOf(a),
            "未找到动态标注 id=7，Json=" + (m_notes / "annotation.json").string());
  // Seven bytes whose first one starts no known format.
  const uint8_t bad[] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(
      nktest::ErrorCodeOf(Take(EditDynAnnotation("Main", "P1", 1, "x", "u", "n", bad, 7, nullptr))),
      5);
  // The refused edit carried a new content and user too; the unchanged file shows that none of it
  // was stored.
  EXPECT_EQ(ReadText(m_notes / "annotation.json"), before);
}

TEST_F(Annotations, DeleteCases) {
  AddText("a");      // 1
  AddPicture(kPng);  // 2
  AddText("c");      // 3
  bool ok = false;
  nktest::Answer a = Take(DelDynAnnotation("Main", "P1", 2, &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0}})");
  EXPECT_FALSE(fs::exists(m_notes / "uploadIMG2.png"));
  EXPECT_EQ(Stored("[.annotations[].id]"), "[1,3]");
  // Not there (also with a non-object element beside the items): error 2, nothing rewritten.
  WriteText(
      m_notes / "annotation.json",
      R"({"annotations":[{"id":1},"junk",{"id":3},{"id":3,"type":1,"imgSrc":"x.png"}],"lastId":3})");
  WriteText(m_notes / "x.png", "picture");
  const std::string before = ReadText(m_notes / "annotation.json");
  a = Take(DelDynAnnotation("Main", "P1", 2, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(nktest::ErrorCodeOf(a), 2);
  EXPECT_EQ(nktest::DisplayTextOf(a), "未找到动态标注信息 id=2，可能已被其他用户删除。Json=" +
                                          (m_notes / "annotation.json").string());
  EXPECT_EQ(ReadText(m_notes / "annotation.json"), before);
  // An id held twice: both go, with the picture of the second.
  EXPECT_EQ(nktest::ErrorCodeOf(Take(DelDynAnnotation("Main", "P1", 3, nullptr))), 0);
  // jq cannot take .id of a string, so getting [1] also shows that "junk" is gone from the
  // rewritten file.
  EXPECT_EQ(Stored("[.annotations[].id]"), "[1]");
  EXPECT_FALSE(fs::exists(m_notes / "x.png"));
  // The last one: the file goes, and ids start again at 1.
  EXPECT_EQ(nktest::ErrorCodeOf(Take(DelDynAnnotation("Main", "P1", 1, nullptr))), 0);
  EXPECT_FALSE(fs::exists(m_notes / "annotation.json"));
  // lastId lived in the deleted file, so the count starts over.
  EXPECT_EQ(AddText("again").json["Content"]["id"], 1);
  // Documents that hold nothing to delete.
  const std::pair<const char*, int> docs[] = {{R"({})", 16},
                                              {R"({"annotations":[],"lastId":1})", 16},
                                              {R"({"annotations":[{"id":1}]})", 1},
                                              {R"({"annotations":[{"id":1}],"lastId":"1"})", 1},
                                              {"not json", 5}};
  for (const auto& [doc, code] : docs) {
    SCOPED_TRACE(doc);
    WriteText(m_notes / "annotation.json", doc);
    EXPECT_EQ(nktest::ErrorCodeOf(Take(DelDynAnnotation("Main", "P1", 1, nullptr))), code);
    EXPECT_EQ(ReadText(m_notes / "annotation.json"), doc);
  }
  // With no file at all the answer is 2, the same as for an unknown id.
  fs::remove(m_notes / "annotation.json");
  EXPECT_EQ(nktest::ErrorCodeOf(Take(DelDynAnnotation("Main", "P1", 1, nullptr))), 2);
}

// autoShow reads as true unless the file holds a real boolean: a missing file, the string "no" and
// unparsable text all fall back to it.
TEST_F(Annotations, DisplaySetting) {
  EXPECT_EQ(Take(GetDynlabelShow("Main", "P1")).text,
            R"({"Error":{"ErrorCode":0},"autoShow":true})");
  EXPECT_FALSE(fs::exists(m_depot / "P1"));  // a read makes no folder
  EXPECT_EQ(Take(SetDynlabelShow("Main", "P1", false)).text, R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Take(GetDynlabelShow("Main", "P1")).json["autoShow"], false);
  WriteText(m_notes / "DynLabelCfg.json", R"({"theme":"dark","autoShow":"no"})");
  EXPECT_EQ(Take(GetDynlabelShow("Main", "P1")).json["autoShow"], true);
  // Setting replaces only autoShow; theme and the order of the members stay as they were.
  Take(SetDynlabelShow("Main", "P1", false));
  EXPECT_EQ(ReadText(m_notes / "DynLabelCfg.json"), R"({"theme":"dark","autoShow":false})");
  WriteText(m_notes / "DynLabelCfg.json", "broken");
  EXPECT_EQ(Take(GetDynlabelShow("Main", "P1")).json["autoShow"], true);
}

// NULL texts read as ""; NULL depot or project answers 6 (the picture NULL) and touches nothing.
TEST_F(Annotations, NullArguments) {
  bool ok = false;
  nktest::Answer a =
      Take(AddDynAnnotation(nullptr, nullptr, "Main", "P1", 0, nullptr, nullptr, nullptr, 0, &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Stored(".annotations[0]|[.userId,.userName,.position,.content]"), R"(["","","",""])");
  // The successful add above made this folder. It is removed so that the last check can show that
  // the refused calls create nothing.
  fs::remove_all(m_depot / "P1");
  // Two passes with one argument NULL in each: first the project with depot "Main", then the depot
  // with project "P1".
  for (const char* project : {static_cast<const char*>(nullptr), "P1"}) {
    const char* depot = project == nullptr ? "Main" : nullptr;
    ok = true;
    const auto expect6 = [&](char* answer) {
      const nktest::Answer r = Take(answer);
      EXPECT_EQ(nktest::ErrorCodeOf(r), 6);
      EXPECT_EQ(nktest::DisplayTextOf(r), "一个或多个参数为NULL");
    };
    expect6(AddDynAnnotation("u", "n", depot, project, 0, "c", "p", nullptr, 0, &ok));
    expect6(GetDynAnnotations(depot, project, &ok));
    expect6(DelDynAnnotation(depot, project, 1, &ok));
    expect6(EditDynAnnotation(depot, project, 1, "c", "u", "n", nullptr, 0, &ok));
    expect6(SetDynlabelShow(depot, project, true));
    expect6(GetDynlabelShow(depot, project));
    int len = 0;
    EXPECT_EQ(GetAnnotationImg(depot, project, 1, &len, nullptr, nullptr, &ok), nullptr);
    EXPECT_FALSE(ok);
  }
  EXPECT_FALSE(fs::exists(m_depot / "P1"));
}

// Reads make no folder: a project without annotations lists none.
TEST_F(Annotations, ReadsMakeNoFolder) {
  // An empty list has no Content member at all, rather than an empty array.
  EXPECT_EQ(List().text, R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Picture(1), std::nullopt);
  EXPECT_EQ(nktest::ErrorCodeOf(Take(DelDynAnnotation("Main", "P1", 1, nullptr))), 2);
  EXPECT_FALSE(fs::exists(m_depot / "P1"));
}

// Project ids that would leave the depot (or land in its root) are refused before anything is
// made; CJK ids are ordinary names.
TEST_F(Annotations, ProjectIdTraversal) {
  // Empty and dot-only names, both kinds of separator, absolute paths, a drive prefix, a name with
  // the .nktmp- prefix and one with a line break. "x/.." contains a step down but resolves to the
  // depot's root.
  const char* bad[] = {"",     ".",     "..",  "../x", "..\\x", "a/b",      "a\\b",
                       "/abs", "\\abs", "c:x", "x/..", "...",   ".nktmp-x", "a\nb"};
  // Counting starts at the depot's parent, so a folder made beside the depot, as "../x" would do,
  // changes the number as well.
  const fs::path outside = m_depot.parent_path();
  const size_t before = size_t(std::distance(fs::recursive_directory_iterator(outside), {}));
  for (const char* project : bad) {
    SCOPED_TRACE(project);
    bool ok = true;
    nktest::Answer a =
        Take(AddDynAnnotation("u", "n", "Main", project, 0, "c", "p", nullptr, 0, &ok));
    EXPECT_EQ(nktest::ErrorCodeOf(a), 6);
    EXPECT_FALSE(ok);
    EXPECT_EQ(nktest::ErrorCodeOf(Take(GetDynAnnotations("Main", project, nullptr))), 6);
    EXPECT_EQ(nktest::ErrorCodeOf(Take(SetDynlabelShow("Main", project, true))), 6);
    EXPECT_EQ(nktest::ErrorCodeOf(Take(DelDynAnnotation("Main", project, 1, nullptr))), 6);
    EXPECT_EQ(nktest::ErrorCodeOf(
                  Take(EditDynAnnotation("Main", project, 1, "c", "u", "n", nullptr, 0, nullptr))),
              6);
  }
  // The same number of entries after all the refused calls means that none of them left a file or
  // folder behind.
  EXPECT_EQ(size_t(std::distance(fs::recursive_directory_iterator(outside), {})), before);
  bool ok = false;
  Take(AddDynAnnotation("u", "n", "Main", "项目", 0, "c", "p", nullptr, 0, &ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(fs::exists(m_depot / "项目" / "annotations" / "annotation.json"));
}

}  // namespace
}  // namespace nkworkspace
