// Road-axis roam paths: the points of the "axis" packet of a CZML line file
// (polyline.positions.cartographicDegrees, longitude, latitude and height per point), each with
// its direction to the next point and the default speed of VazuConfig.ini ([VAZU] Speed).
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
namespace {

struct Point {
  double x, y, z;
};

// {"x":x,"y":y,"z":z} with the numbers as the JSON writer writes them.
void AppendXyz(AnswerText& out, double x, double y, double z) {
  out.Append(R"({"x":)");
  out.AppendNumber(x);
  out.Append(R"(,"y":)");
  out.AppendNumber(y);
  out.Append(R"(,"z":)");
  out.AppendNumber(z);
  out.Append('}');
}

char* LineError(const char* u8text) {
  return ErrorAnswer(nkframe::kErrNotFound, CNkString::FromUtf8(u8text));
}

bool IsAxisId(const std::string& id) {
  return CNkString::FromUtf8(id).CompareNoCase(u"axis") == 0;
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

  CMyJsonValue document;
  if (!NkJsonUtils::ReadJsonFileEx(file.c_str(), document) || !document.Json().is_array()) {
    Json error = ErrorCodeZero();
    error["DisplayText"] = "没有找到道路路径漫游信息！";
    return JsonAnswer(Json::object({{"Error", std::move(error)}}));
  }
  const double speed = GetRoamSpeed();
  std::vector<Point> points;
  for (const Json& packet : document.Json()) {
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
    const size_t count = degrees->size() / 3;  // a remainder of one or two numbers is ignored
    points.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      const Json& x = (*degrees)[3 * k];
      const Json& y = (*degrees)[3 * k + 1];
      const Json& z = (*degrees)[3 * k + 2];
      if (!x.is_number() || !y.is_number() || !z.is_number())
        return LineError("路线文件中“cartographicDegrees”含非数字元素");
      points.push_back({x.get<double>(), y.get<double>(), z.get<double>()});
    }
    break;
  }
  if (points.empty()) return LineError("路线文件中漫游路径点数组为空");
  // Written straight to text: a tree of 100 000 small objects would cost many times the read.
  AnswerText text(points.size() * 200 + 64);
  text.Append(R"({"Error":{"ErrorCode":0},"VazuItems":[)");
  std::string speedText = R"(,"defaultSpeed":)";
  NkWriteJson(Json(speed), speedText);
  speedText += '}';
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const Point next = i + 1 < points.size() ? points[i + 1] : p;
    text.Append(i == 0 ? R"({"position":)" : R"(,{"position":)");
    AppendXyz(text, p.x, p.y, p.z);
    text.Append(R"(,"direction":)");
    AppendXyz(text, p.x - next.x, p.y - next.y, p.z - next.z);
    text.Append(speedText);
  }
  text.Append("]}");
  return text.Release();
}

}  // namespace nkworkspace
