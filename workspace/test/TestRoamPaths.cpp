// Roam path clips (the client's document stored as sent, listed, read whole and clip by clip) and
// road-axis roam paths (the "axis" polyline of a CZML line with directions and the default speed
// of VazuConfig.ini); the folder and line names that must stay inside the depot.
#include <gtest/gtest.h>

#include "WorkspaceTestKit.h"
#include "nkworkspace/RoamPaths.h"

namespace nkworkspace {
namespace {
using nkwstest::ReadText;
using nkwstest::WriteText;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Exercises the exported roam path calls through their JSON answers, their success flags and the
// files they leave behind. One fixture saves a clips document and reads it back as a list, as a
// whole and by clip id; the other writes CZML lines plus a speed setting and reads the computed
// points. Both address the depot by the fixed name "Main", which SetUp makes before each test.
// Within a test the order of calls matters, because the readers answer from whatever the last
// write left on disk. Refused names are checked both by error code and by looking for files
// outside the depot.
class RoamPathClips : public ::testing::Test {
 protected:
  void SetUp() override {
    m_depot = nkwstest::MakeDepot("Main");
    // The file that a save for folder "F1" must write. The tests look at it directly, so that
    // storing is checked without help from the readers.
    m_clips = m_depot / "F1" / "pathclip" / "clips.json";
  }
  // Depot and folder are fixed here, so a test varies only the text. A call without "ok" hands a
  // null flag to the export, which must accept that.
  nktest::Answer Save(const char* text, bool* ok = nullptr) {
    return nktest::TakeAnswer(SaveRoamPathClips("Main", "F1", text, ok));
  }
  nktest::Answer List(bool* ok = nullptr) {
    return nktest::TakeAnswer(GetRoamPathClipsList("Main", "F1", ok));
  }
  // The id is a 32-bit integer, so an id outside that range can occur only inside a document,
  // never in a request.
  nktest::Answer Clip(int32_t id, bool* ok = nullptr) {
    return nktest::TakeAnswer(GetRoamPathClip("Main", "F1", id, ok));
  }
  fs::path m_depot, m_clips;
};

// Answered with error code 0 when there is no document, when it is not JSON and when it is an
// empty object. A caller can't tell "nothing there" from success by the code alone. An empty
// "pathclips" list has another text, so the two must not be merged.
constexpr const char* kNoClips =
    R"({"Error":{"ErrorCode":0,"DisplayText":"没有找到漫游路径剪辑信息"}})";

TEST_F(RoamPathClips, SaveListLoad) {
  // The second clip has no id and "v" is a member that no reader uses, so the byte comparison
  // below also shows that unknown members survive a save.
  const std::string doc =
      R"({"pathclips":[{"id":1,"name":"环线","bodyDuration":12.5,"clipItems":[]},{"name":"无号"}],"v":"客户端"})";
  bool ok = false;
  EXPECT_EQ(Save(doc.c_str(), &ok).text, R"({"Error":{"ErrorCode":0}})");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadText(m_clips), doc);  // byte for byte
  EXPECT_EQ(
      List(&ok).text,
      R"({"Error":{"ErrorCode":0},"Content":[{"id":1,"name":"环线"},{"id":0,"name":"无号"}]})");
  EXPECT_TRUE(ok);
  const nktest::Answer loaded = nktest::TakeAnswer(LoadRoamPathClips("Main", "F1", &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(nktest::MemberOrder(loaded.json, ""), (std::vector<std::string>{"Error", "Content"}));
  // "Content" equals a string here, not an object: the stored text travels as one JSON string, and
  // the client has to parse it a second time.
  EXPECT_EQ(loaded.json["Content"], doc);
  // The clip without id is the clip of id 0.
  EXPECT_EQ(Clip(0, &ok).text,
            R"({"Error":{"ErrorCode":0},"Content":{"name":"无号","bodyDuration":0}})");
  EXPECT_TRUE(ok);
}

TEST_F(RoamPathClips, EmptyAndForeignTexts) {
  Save(R"({"pathclips":[]})");
  bool ok = false;
  // A document with an empty list still counts as success, but its text differs from that of a
  // missing document.
  EXPECT_EQ(List(&ok).text, R"({"Error":{"ErrorCode":0,"DisplayText":"没有找到视点信息"}})");
  EXPECT_TRUE(ok);
  // An empty text (and NULL) removes the document.
  for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
    // Stored anew in each pass. Without it the NULL pass would find the file already removed by
    // the "" pass and would prove nothing.
    Save(R"({"pathclips":[]})");
    // Set to false first, so that a save which leaves the flag untouched fails the check.
    ok = false;
    EXPECT_EQ(Save(empty, &ok).text, R"({"Error":{"ErrorCode":0}})");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fs::exists(m_clips));
    EXPECT_EQ(List().text, kNoClips);
    EXPECT_EQ(nktest::TakeAnswer(LoadRoamPathClips("Main", "F1", nullptr)).text, kNoClips);
  }
  // Reading one clip is stricter than listing or loading: the same missing file that gives them
  // code 0 is a failure here.
  EXPECT_EQ(nktest::ErrorCodeOf(Clip(1, &ok)), 2);  // the reader's: no file
  EXPECT_FALSE(ok);
  // A text that is not JSON is stored as it is and lists as nothing.
  Save("not json at all");
  EXPECT_EQ(ReadText(m_clips), "not json at all");
  EXPECT_EQ(List().text, kNoClips);
  EXPECT_EQ(nktest::TakeAnswer(LoadRoamPathClips("Main", "F1", nullptr)).text, kNoClips);
  // Three codes separate the causes for a single clip: 2 when the file is missing, 5 when the text
  // does not parse, 16 when it parses but holds no array of clips.
  EXPECT_EQ(nktest::ErrorCodeOf(Clip(1)), 5);
  // Both texts are valid JSON without a usable array: the first lacks "pathclips", the second has
  // an object in its place. The second is saved last and is what the load after the loop reads.
  for (const char* doc : {"{}", R"({"pathclips":{}})"}) {
    Save(doc);
    const nktest::Answer a = Clip(1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(nktest::ErrorCodeOf(a), 16);
    EXPECT_EQ(nktest::DisplayTextOf(a), "没有漫游路径剪辑信息，Json=" + m_clips.string());
  }
  // A document with members loads whole, whatever they are; an empty one is nothing.
  EXPECT_EQ(nktest::TakeAnswer(LoadRoamPathClips("Main", "F1", nullptr)).json["Content"],
            R"({"pathclips":{}})");
  // The file exists this time, yet an object without members is answered exactly like a missing
  // document.
  Save("{}");
  EXPECT_EQ(nktest::TakeAnswer(LoadRoamPathClips("Main", "F1", nullptr)).text, kNoClips);
}

// Ids are cut to whole numbers before they are compared, and clips of equal id are merged until a
// matching clip without items ends the scan. Reordering the clips in this document therefore
// changes the expected answers.
TEST_F(RoamPathClips, ClipTable) {
  // The items of the first clip differ in their camera points. The number 7 is dropped from a list
  // that keeps its two objects; item 2 has no "cameraPoints" and vanishes; item 3 has only the
  // number 8, so it stays but loses the member; "junk" is no object and is skipped.
  Save(R"({"pathclips":[
    {"id":3.9,"name":"a","bodyDuration":5,"clipItems":[
      {"itemId":1,"itemName":"i1","mapDuration":2,"duration":3,"isCustom":1,"cameraPoints":[{"x":1},7,{"x":2}]},
      {"itemId":2,"itemName":"no points"},
      {"itemId":3,"mapDuration":4,"cameraPoints":[8]},
      "junk"]},
    {"id":3,"name":"b","bodyDuration":6.5,"clipItems":[{"itemId":4,"cameraPoints":[]}]},
    {"id":5,"name":"first"},
    {"id":5,"name":"second","clipItems":[{"itemId":9,"cameraPoints":[{}]}]},
    {"id":3e9,"name":"huge"},
    {"id":-2,"name":"neg","clipItems":[]}]})");
  // An absent duration takes the value of "mapDuration": item 3 has only mapDuration 4 and answers
  // 4 for both, while item 4 has neither and answers 0. An absent name becomes an empty string.
  bool ok = false;
  // Two clips of id 3 (3.9 is cut): the second's name and duration, the items of both in order.
  EXPECT_EQ(
      Clip(3, &ok).text,
      R"({"Error":{"ErrorCode":0},"Content":{"name":"b","bodyDuration":6.5},"ClipItems":[)"
      R"({"itemId":1,"itemName":"i1","mapDuration":2,"duration":3,"isCustom":1,"cameraPoints":[{"x":1},{"x":2}]},)"
      R"({"itemId":3,"itemName":"","mapDuration":4,"duration":4,"isCustom":0},)"
      R"({"itemId":4,"itemName":"","mapDuration":0,"duration":0,"isCustom":0}]})");
  EXPECT_TRUE(ok);
  // The first match has no items: the scan ends there.
  EXPECT_EQ(Clip(5).text,
            R"({"Error":{"ErrorCode":0},"Content":{"name":"first","bodyDuration":0}})");
  // Negative ids can be matched like others, and an empty "clipItems" array leaves "ClipItems" out
  // of the answer, as an absent one does.
  EXPECT_EQ(Clip(-2).text,
            R"({"Error":{"ErrorCode":0},"Content":{"name":"neg","bodyDuration":0}})");
  // An id beyond 32 bits lists as 0 and matches nothing.
  const nktest::Answer list = List();
  // Index 4 is the clip "huge": the list keeps document order and does not merge equal ids, so
  // both clips of id 3 and both of id 5 come before it.
  EXPECT_EQ(list.json["Content"][4], Json({{"id", 0}, {"name", "huge"}}));
  // Id 0 fails although the list shows "huge" as 0, and 2147483647 fails because 3e9 is not
  // clamped to the largest 32-bit value. Id 4 occurs only as an item id, which is not searched.
  for (int32_t id : {0, 2147483647, 4}) {
    SCOPED_TRACE(id);
    const nktest::Answer a = Clip(id, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":2,"DisplayText":"未找到路径剪辑信息"}})");
  }
}

TEST_F(RoamPathClips, LargeDocumentAndFolders) {
  // The text built here holds 20000 clips of just under 100 bytes each, close to 2 MB in all.
  std::string big = R"({"pathclips":[)";
  for (int i = 0; i < 20000; ++i) {
    if (i) big += ",";
    big += R"({"id":)" + std::to_string(i) + R"(,"name":"clip )" + std::to_string(i) +
           R"(","clipItems":[{"itemId":1,"cameraPoints":[{"x":1.5,"y":2,"z":3}]}]})";
  }
  big += "]}";
  EXPECT_EQ(nktest::ErrorCodeOf(Save(big.c_str())), 0);
  EXPECT_EQ(ReadText(m_clips), big);
  // The last clip is asked for, so the scan must pass over all the others before it matches.
  EXPECT_EQ(Clip(19999).json["Content"]["name"], "clip 19999");
  EXPECT_EQ(List().json["Content"].size(), 20000u);
  // Any call, a read too, makes the folder and its "pathclip".
  EXPECT_EQ(nktest::TakeAnswer(GetRoamPathClipsList("Main", "F2", nullptr)).text, kNoClips);
  EXPECT_TRUE(fs::is_directory(m_depot / "F2" / "pathclip"));
}

TEST_F(RoamPathClips, ArgumentsAndTraversal) {
  // Starts as true, so the check below shows that a refused call clears the flag.
  bool ok = true;
  EXPECT_EQ(nktest::TakeAnswer(GetRoamPathClipsList(nullptr, "F1", &ok)).text,
            R"({"Error":{"ErrorCode":6,"DisplayText":"一个或多个参数为NULL"}})");
  EXPECT_FALSE(ok);
  EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(SaveRoamPathClips("Main", nullptr, "{}", &ok))),
            6);
  EXPECT_EQ(nktest::TakeAnswer(LoadRoamPathClips("Nope", "F1", &ok)).text,
            R"({"Error":{"ErrorCode":2,"DisplayText":"仓库 Nope 未定义"}})");
  // The folder above the depot, where a name with ".." would land if it were followed.
  const fs::path outside = m_depot.parent_path();
  // On Linux a backslash and "c:" are ordinary characters in a file name, so the file system would
  // not stop those spellings; they have to be refused by rule. "F1/../.." starts with an
  // acceptable folder and only then climbs out.
  for (const char* folder : {"..", "../x", "F1/../..", "/abs", "\\abs", "c:x", "..\\..\\x"}) {
    SCOPED_TRACE(folder);
    ok = true;
    EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(SaveRoamPathClips("Main", folder, "{}", &ok))),
              6);
    EXPECT_FALSE(ok);
    EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(GetRoamPathClipsList("Main", folder, &ok))),
              6);
    // The readers need the same check as the save, because any of these calls creates the folder
    // it is given.
    EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(GetRoamPathClip("Main", folder, 1, &ok))), 6);
    EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(LoadRoamPathClips("Main", folder, &ok))), 6);
  }
  EXPECT_FALSE(fs::exists(outside / "pathclip"));
  EXPECT_FALSE(fs::exists(outside / "x"));
}

// Sets up a depot and a known speed, then reads lines through one call, so a test has only to
// supply the CZML text. The settings file lies in the install root, not in the depot, and
// SpeedSettings rewrites and removes it; writing it in SetUp gives each test a speed of 20
// whatever ran before.
class RoadAxis : public ::testing::Test {
 protected:
  void SetUp() override {
    m_depot = nkwstest::MakeDepot("Main");
    m_ini = nktest::TestInstall::Init().Root() / "VazuConfig.ini";
    WriteText(m_ini, "[VAZU]\r\nSpeed=20");
  }
  // The extension is added here because the export takes the line's name without it: "L1" stands
  // for F1/axis/L1.czml.
  void Line(const std::string& czml, const std::string& name = "L1") {
    WriteText(m_depot / "F1" / "axis" / (name + ".czml"), czml);
  }
  // The line comes before the folder here, the reverse of the export's order, because most callers
  // vary only the line.
  nktest::Answer Info(const char* line = "L1", const char* folder = "F1") {
    return nktest::TakeAnswer(GetRoamPathInfo("Main", folder, line));
  }
  fs::path m_depot, m_ini;
};

// Returns a single packet without the enclosing array, so a case can leave the brackets off or
// join several packets. The coordinates are pasted in as raw JSON, which lets a case pass "{}" or
// a quoted number.
std::string Axis(const std::string& degrees, const char* id = "axis") {
  return std::string(R"({"id":")") + id + R"(","polyline":{"positions":{"cartographicDegrees":)" +
         degrees + "}}}";
}

// A direction is the point minus its successor: 120-121, 30-31 and 10-12 give -1, -1, -2, and the
// second point gives 121-123.5 = -2.5, 31-30 = 1, 12-9 = 3. The last point has no successor and
// gets zeros.
TEST_F(RoadAxis, Directions) {
  Line("[" + Axis("[120,30,10, 121,31,12, 123.5,30,9]") + "]");
  EXPECT_EQ(
      Info().text,
      R"({"Error":{"ErrorCode":0},"VazuItems":[)"
      R"({"position":{"x":120,"y":30,"z":10},"direction":{"x":-1,"y":-1,"z":-2},"defaultSpeed":20},)"
      R"({"position":{"x":121,"y":31,"z":12},"direction":{"x":-2.5,"y":1,"z":3},"defaultSpeed":20},)"
      R"({"position":{"x":123.5,"y":30,"z":9},"direction":{"x":0,"y":0,"z":0},"defaultSpeed":20}]})");
}

struct LineCase {
  const char* what;
  std::string czml;
  int code;
  const char* text;  // DisplayText, or for success the point count as text
};

TEST_F(RoadAxis, LineTable) {
  // Coordinates are taken in threes and a remainder is dropped: 7 numbers make 2 points, while 2
  // numbers make none and count as an empty list.
  const LineCase cases[] = {
      {"one point", "[" + Axis("[1,2,3]") + "]", 0, "1"},
      {"7 numbers: two points", "[" + Axis("[1,2,3,4,5,6,7]") + "]", 0, "2"},
      {"2 numbers", "[" + Axis("[1,2]") + "]", 2, "路线文件中漫游路径点数组为空"},
      {"no numbers", "[" + Axis("[]") + "]", 2, "路线文件中漫游路径点数组为空"},
      {"AXIS in capitals after a header packet",
       R"([{"id":"document","version":"1.0"},)" + Axis("[1,2,3,4,5,6]", "AXIS") + "]", 0, "2"},
      {"two axis packets: the first",
       "[" + Axis("[1,2,3]") + "," + Axis("[1,2,3,4,5,6,7,8,9]") + "]", 0, "1"},
      {"no axis packet", R"([{"id":"other"},5,"x"])", 2, "路线文件中漫游路径点数组为空"},
      {"an object, not an array", Axis("[1,2,3]"), 0, "没有找到道路路径漫游信息！"},
      {"not JSON", "[{", 0, "没有找到道路路径漫游信息！"},
      {"no polyline", R"([{"id":"axis"}])", 2, "路线文件中无“polyline”信息"},
      {"polyline not an object", R"([{"id":"axis","polyline":[]}])", 2, "路线文件中“polyline”为空"},
      {"no positions", R"([{"id":"axis","polyline":{}}])", 2, "路线文件中无“positions”信息"},
      {"positions not an object", R"([{"id":"axis","polyline":{"positions":1}}])", 2,
       "路线文件中“positions”为空"},
      {"no cartographicDegrees", R"([{"id":"axis","polyline":{"positions":{}}}])", 2,
       "路线文件中“cartographicDegrees”为空"},
      {"cartographicDegrees not an array", "[" + Axis("{}") + "]", 2,
       "路线文件中“cartographicDegrees”非数组"},
      {"a coordinate that is no number", "[" + Axis(R"([1,"2",3])") + "]", 2,
       "路线文件中“cartographicDegrees”含非数字元素"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Line(c.czml);
    const nktest::Answer a = Info();
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code) << a.text;
    // Code 0 does not settle which kind of answer came, since a file that is no JSON array also
    // has code 0 with only a text. The presence of "VazuItems" decides instead.
    if (a.json.contains("VazuItems")) {
      EXPECT_EQ(std::to_string(a.json["VazuItems"].size()), c.text);
      EXPECT_EQ(a.json["VazuItems"].back()["direction"], Json({{"x", 0}, {"y", 0}, {"z", 0}}));
    } else {
      EXPECT_EQ(nktest::DisplayTextOf(a), c.text);
    }
  }
}

TEST_F(RoadAxis, SpeedSettings) {
  Line("[" + Axis("[1,2,3]") + "]");
  // A file without a speed under [VAZU] means 10, and a speed in another section is ignored.
  // Section and key match in any capitals, blanks around "=" are allowed, and -4 is raised to 0.
  const std::pair<const char*, double> rows[] = {
      {"[VAZU]", 10},           {"[VAZU]\r\nSpeed=35", 35}, {"[vazu]\nspeed = 7\n", 7},
      {"[Other]\nSpeed=5", 10}, {"[VAZU]\nSpeed=-4", 0},
  };
  for (const auto& [ini, speed] : rows) {
    SCOPED_TRACE(ini);
    WriteText(m_ini, ini);
    EXPECT_EQ(Info().json["VazuItems"][0]["defaultSpeed"], speed);
  }
  // Missing: 20, and the file is made once with that value.
  fs::remove(m_ini);
  // A missing file gives 20, not the 10 of a file that lacks the key, so the two defaults must
  // stay apart.
  EXPECT_EQ(Info().json["VazuItems"][0]["defaultSpeed"], 20);
  EXPECT_EQ(ReadText(m_ini), "[VAZU]\r\nSpeed=20");
  EXPECT_EQ(Info().json["VazuItems"][0]["defaultSpeed"], 20);
}

TEST_F(RoadAxis, MissingFilesAndArguments) {
  EXPECT_EQ(nktest::DisplayTextOf(Info()),
            "路线目录" + (m_depot / "F1" / "axis").string() + "未发现");
  // The folder is checked before the file, so creating it alone moves the answer from the missing
  // folder to the missing line.
  fs::create_directories(m_depot / "F1" / "axis");
  EXPECT_EQ(nktest::DisplayTextOf(Info()),
            "路线文件" + (m_depot / "F1" / "axis" / "L1.czml").string() + "未发现");
  EXPECT_EQ(nktest::ErrorCodeOf(Info()), 2);
  EXPECT_EQ(nktest::TakeAnswer(GetRoamPathInfo("Nope", "F1", "L1")).text,
            R"({"Error":{"ErrorCode":2,"DisplayText":"仓库 Nope 未定义"}})");
  for (int i = 0; i < 3; ++i) {
    // Rebuilt in each pass, so that exactly one argument is null at a time.
    const char* args[3] = {"Main", "F1", "L1"};
    args[i] = nullptr;
    EXPECT_EQ(nktest::TakeAnswer(GetRoamPathInfo(args[0], args[1], args[2])).text,
              R"({"Error":{"ErrorCode":6,"DisplayText":"一个或多个参数为NULL"}})");
  }
  // Folder and line names that would leave the depot.
  WriteText(m_depot.parent_path() / "axis" / "L1.czml", "[" + Axis("[9,9,9]") + "]");
  WriteText(m_depot / "F1" / "axis" / "sub" / "L2.czml", "[" + Axis("[1,2,3]") + "]");
  // "../../../axis/L1" climbs from F1/axis to the folder above the depot and would reach the valid
  // line planted there, as would the folder "..". An escape would thus show as code 0, and a name
  // that is merely not found as 2; only a refusal gives 6. An empty line name is refused too.
  for (const auto& [folder, line] :
       std::vector<std::pair<const char*, const char*>>{{"..", "L1"},
                                                        {"F1/../..", "L1"},
                                                        {"/abs", "L1"},
                                                        {"c:x", "L1"},
                                                        {"F1", "../../../axis/L1"},
                                                        {"F1", "/etc/passwd"},
                                                        {"F1", "..\\..\\..\\axis\\L1"},
                                                        {"F1", ""},
                                                        {"F1", "c:L1"}}) {
    SCOPED_TRACE(std::string(folder) + " | " + line);
    EXPECT_EQ(nktest::ErrorCodeOf(Info(line, folder)), 6);
  }
  // A line in a sub-folder of "axis" stays inside and is read.
  EXPECT_EQ(nktest::ErrorCodeOf(Info("sub/L2")), 0);
}

}  // namespace
}  // namespace nkworkspace
