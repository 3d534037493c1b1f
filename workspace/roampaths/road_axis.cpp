// Road-axis roam paths: the points of the "axis" packet of a CZML line file
// (polyline.positions.cartographicDegrees, longitude, latitude and height per point), each with
// its direction to the next point and the default speed of VazuConfig.ini ([VAZU] Speed).
#include <cstring>
#include <string>
#include <vector>

#include "answers/AnswerText.h"
#include "names/DepotFolders.h"
#include "names/SafeNames.h"
#include "nkcore/process.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsIni.h"
#include "nkworkspace/RoamPaths.h"

namespace nkworkspace {

double GetRoamSpeed();

namespace {

struct Point {
  double x, y, z;
};

// Reals straight from the tree; integers converted.
bool ReadNumber(const Json& v, double& out) {
  if (v.is_number_float()) {
    out = v.get_ref<const Json::number_float_t&>();
    return true;
  }
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

template <size_t N>
char* Put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

// {"x":x,"y":y,"z":z} with the numbers as the JSON writer writes them.
char* PutXyz(char* out, double x, double y, double z) {
  out = NkWriteJsonNumber(x, Put(out, R"({"x":)"));
  out = NkWriteJsonNumber(y, Put(out, R"(,"y":)"));
  out = NkWriteJsonNumber(z, Put(out, R"(,"z":)"));
  *out++ = '}';
  return out;
}

char* LineError(const char* u8text) {
  return ErrorAnswer(nkframe::kErrNotFound, CNkString::FromUtf8(u8text));
}

bool IsAxisId(const std::string& id) {
  return CNkString::FromUtf8(id).CompareNoCase(u"axis") == 0;
}

// The points of the axis packet of a line file, and the default speed once the file reads as
// JSON; an error answer, or nullptr.
char* ReadRoadAxis(const std::u16string& file, std::vector<Point>& points, double& speed) {
  CMyJsonValue document;
  if (!NkJsonUtils::ReadJsonFileEx(file.c_str(), document) || !document.Json().is_array()) {
    Json error = ErrorCodeZero();
    error["DisplayText"] = "没有找到道路路径漫游信息！";
    return JsonAnswer(Json::object({{"Error", std::move(error)}}));
  }
  speed = GetRoamSpeed();
  for (Json& packet : document.Json()) {
    if (!packet.is_object()) continue;
    const auto id = packet.find("id");
    if (id == packet.end() || !id->is_string() || !IsAxisId(id->get<std::string>())) continue;
    const auto polyline = packet.find("polyline");
    if (polyline == packet.end()) return LineError("路线文件中无“polyline”信息");
    if (!polyline->is_object()) return LineError("路线文件中“polyline”为空");
    const auto positions = polyline->find("positions");
    if (positions == polyline->end()) return LineError("路线文件中无“positions”信息");
    if (!positions->is_object()) return LineError("路线文件中“positions”为空");
    const auto degrees = positions->find("cartographicDegrees");
    if (degrees == positions->end()) return LineError("路线文件中“cartographicDegrees”为空");
    if (!degrees->is_array()) return LineError("路线文件中“cartographicDegrees”非数组");
    Json::array_t& numbers = degrees->get_ref<Json::array_t&>();
    const size_t count = numbers.size() / 3;  // a remainder of one or two numbers is ignored
    points.resize(count);
    for (size_t k = 0; k < count; ++k) {
      Point& p = points[k];
      if (!ReadNumber(numbers[3 * k], p.x) || !ReadNumber(numbers[3 * k + 1], p.y) ||
          !ReadNumber(numbers[3 * k + 2], p.z))
        return LineError("路线文件中“cartographicDegrees”含非数字元素");
    }
    // Numbers dropped in place: the tree's own teardown moves every element of an array
    // through a stack of its own, which costs more than reading them did.
    numbers.clear();
    break;
  }
  return nullptr;
}

}  // namespace

// A missing settings file is made once with speed 20; an existing one without the key gives 10.
double GetRoamSpeed() {
  const std::u16string path = std::u16string(nkGetInstallPath()) + u"VazuConfig.ini";
  const std::string osPath = nkos::ToOsPath(path);
  if (!nkos::FileExists(osPath)) {
    static constexpr char kDefault[] = "[VAZU]\r\nSpeed=20";
    // Exclusive: two first readers write it once.
    (void)nkos::CreateFileExclusive(osPath, kDefault, sizeof kDefault - 1);
    return 20;
  }
  return nkos::GetPrivateProfileIntW(u"VAZU", u"Speed", 10, path.c_str());
}

char* GetRoamPathInfo(const char* depot, const char* folder, const char* lineName) {
  if (depot == nullptr || folder == nullptr || lineName == nullptr)
    return ErrorAnswer(nkframe::kErrBadArgument, u"一个或多个参数为NULL");
  const std::u16string folderName = NkStringUtils::FromAnsi(folder);
  const std::u16string line = NkStringUtils::FromAnsi(lineName);
  if (!IsDepotFolderName(folderName) || !IsSafeRelativeName(line))
    return ErrorAnswer(nkframe::kErrBadArgument, u"路线目录或路线名称无效");
  const std::u16string depotName = NkStringUtils::FromAnsi(depot);
  const NkWChar* depotPath = nkframe::LookUpDepotPath(depotName.c_str());
  if (depotPath == nullptr)
    return ErrorAnswer(nkframe::kErrNotFound, CNkString(u"仓库 ") + depotName + u" 未定义");
  const std::u16string axisFolder = DepotFolderPath(depotPath, folderName) + u"/axis";
  if (!nkos::FileExists(nkos::ToOsPath(axisFolder)))
    return ErrorAnswer(nkframe::kErrNotFound, CNkString(u"路线目录") + axisFolder + u"未发现");
  const std::u16string file = axisFolder + u'/' + line + u".czml";
  if (!nkos::FileExists(nkos::ToOsPath(file)))
    return ErrorAnswer(nkframe::kErrNotFound, CNkString(u"路线文件") + file + u"未发现");

  std::vector<Point> points;
  double speed = 0;
  // The document is freed before the answer is written: the two are never held at once.
  if (char* error = ReadRoadAxis(file, points, speed)) return error;
  if (points.empty()) return LineError("路线文件中漫游路径点数组为空");

  std::string speedText = R"(,"defaultSpeed":)";
  NkWriteJson(Json(speed), speedText);
  speedText += '}';
  // Written straight to text: a tree of 100 000 small objects would cost many times the read.
  // The room is reserved once for the longest numbers, so the text is never moved; the part
  // never written is never touched and costs no memory.
  static constexpr char kHead[] = R"({"Error":{"ErrorCode":0},"VazuItems":[)";
  const size_t pointRoom =
      2 * sizeof R"(,{"position":{"x":,"y":,"z":})" + speedText.size() + 6 * kNkJsonNumberMax;
  AnswerText text(sizeof kHead + points.size() * pointRoom + 2);
  text.Append(kHead);
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const Point next = i + 1 < points.size() ? points[i + 1] : p;
    char* out = text.Room(pointRoom);
    if (i != 0) *out++ = ',';
    out = PutXyz(Put(out, R"({"position":)"), p.x, p.y, p.z);
    out = PutXyz(Put(out, R"(,"direction":)"), p.x - next.x, p.y - next.y, p.z - next.z);
    std::memcpy(out, speedText.data(), speedText.size());
    text.Wrote(out + speedText.size());
  }
  text.Append("]}");
  return text.Release();
}

}  // namespace nkworkspace
