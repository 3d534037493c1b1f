// Listing the plans of a folder and reading one: "Plan.json" as the plan's data object and every
// byte of "Plan.xml" in base64.
#include <cstdlib>
#include <vector>

#include "names/DepotFolders.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Codecs.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "plans/PlanActions.h"

namespace nkworkspace {

// Builds the status objects and the checked names that the plan calls share, lists plans and reads
// one. The read and list functions fill an answer and a status owned by the caller. Reading goes
// in two stages, Plan.json and then Plan.xml, and the status reflects the last stage reached.
Json PlanStatus(int code, const CNkString& text) {
  return Json::object({{"ErrorCode", code}, {"DisplayText", text.ToUtf8()}});
}

// Gives nullopt alike for a missing name, one that is no string and one that IsSafeEntryName
// refuses, so callers need a single test before they build a path.
std::optional<std::u16string> PlanNameOf(const Json& request) {
  const auto it = request.find("ProjectName");
  if (it == request.end() || !it->is_string()) return std::nullopt;
  std::u16string name = NkStringUtils::FromUtf8(it->get<std::string>());
  if (!IsSafeEntryName(name)) return std::nullopt;
  return name;
}

std::vector<std::u16string> ListSubFolders(const std::u16string& folder) {
  std::vector<nkos::DirEntry> entries;
  std::vector<std::u16string> names;
  // A folder that cannot be scanned reads as empty, so ListPlanProjects then answers success with
  // an empty list.
  if (!nkos::ScanDir(nkos::ToOsPath(folder), u"*.*", entries)) return names;
  for (const nkos::DirEntry& e : entries)
    if (e.isDir) names.push_back(e.name);
  return names;
}

void ListPlanProjects(const std::u16string& planFolder, Json& answer, Json& status) {
  Json list = Json::array();
  for (const std::u16string& name : ListSubFolders(planFolder))
    list.push_back(NkStringUtils::ToUtf8(name));
  answer["ProjectNameList"] = std::move(list);
  status = PlanStatus(nkframe::kErrNone, u"");
}

void ReadPlanProject(const std::u16string& planFolder, const Json& request, Json& answer,
                     Base64Text& xmlBase64, Json& status) {
  const std::optional<std::u16string> name = PlanNameOf(request);
  if (!name) {
    status["DisplayText"] = "API参数json内容缺失 ProjectName";
    return;
  }
  const std::u16string jsonPath = planFolder + u'/' + *name + u"/Plan.json";
  nkos::Buffer bytes;
  if (!nkos::ReadWholeFile(nkos::ToOsPath(jsonPath), bytes, kMaxPlanFileBytes)) {
    status = PlanStatus(nkframe::kErrIo, CNkString(u"文件无法打开 ") + jsonPath);
    return;
  }
  CMyJsonObj data;
  if (!data.LoadUTF8(reinterpret_cast<const char*>(bytes.data), bytes.size)) {
    status = PlanStatus(nkframe::kErrIo, u"Plan.json格式读取时出错");
    return;
  }
  // Stored before Plan.xml is tried, so a plan whose XML cannot be read still answers its data,
  // together with the error.
  answer["PlanData"] = std::move(data.Json());
  status = PlanStatus(nkframe::kErrNone, u"");
  const std::u16string xmlPath = planFolder + u'/' + *name + u"/Plan.xml";
  nkos::Buffer xml;
  if (!nkos::ReadWholeFile(nkos::ToOsPath(xmlPath), xml, kMaxPlanFileBytes)) {
    status = PlanStatus(nkframe::kErrIo, CNkString(u"文件无法打开 ") + xmlPath);
    return;
  }
  // Every byte: an XML file in UTF-16 holds a NUL in each ASCII character.
  xmlBase64.text = Base64Encode(xml.data, static_cast<uint32_t>(xml.size));
  // A null text must not go on: QueryProjPlan takes it to mean that there is no XML and would
  // leave the member out.
  if (xmlBase64.text == nullptr) throw std::bad_alloc();
  // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8, and 0 bytes
  // give 0.
  xmlBase64.length = (xml.size + 2) / 3 * 4;
  status = PlanStatus(nkframe::kErrNone, u"");
}

}  // namespace nkworkspace
