// Adding, overwriting and deleting plans. Each plan file is replaced atomically, so a failed
// write keeps the old file; "Plan.xml" keeps every decoded byte.
#include <cstdlib>

#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Codecs.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "plans/PlanActions.h"

namespace nkworkspace {
namespace {

// Carries out the plan edits inside one plan folder and reports through the caller's status
// object. Adding checks the request, makes the plan's subfolder and writes Plan.json, then
// Plan.xml, through one shared writer; deleting removes the subfolder with all it holds. Both take
// the name from PlanNameOf, so a name it refuses never becomes part of a path. The writers return
// a complete status, and an ErrorCode other than 0 marks a failure.
Json WritePlanFile(const std::u16string& path, const void* data, size_t size,
                   const char16_t* writeError) {
  const std::string osPath = nkos::ToOsPath(path);
  if (nkos::WriteFileAtomic(osPath, data, size, true)) return PlanStatus(nkframe::kErrNone, u"");
  // No folder to write in is an open that failed; anything else a write that did not complete.
  const std::u16string folder = path.substr(0, path.rfind(u'/'));
  if (!nkos::IsDirectory(nkos::ToOsPath(folder)))
    return PlanStatus(nkframe::kErrIo, CNkString(u"文件无法打开 ") + path);
  return PlanStatus(nkframe::kErrUnknown, writeError);
}

Json WritePlanJson(const std::u16string& folder, const Json& data) {
  std::string text;
  NkWriteJson(data, text);
  return WritePlanFile(folder + u"/Plan.json", text.data(), text.size(), u"Plan.json文件写出错");
}

Json WritePlanXml(const std::u16string& folder, const std::string& base64) {
  uint8_t* bytes = nullptr;
  // A count of 0 is answered as a write error and leaves an existing Plan.xml untouched.
  const uint32_t count = Base64Decode(NkStringUtils::FromUtf8(base64).c_str(), &bytes);
  Json status = count == 0
                    ? PlanStatus(nkframe::kErrUnknown, u"Plan.xml文件写出错")
                    : WritePlanFile(folder + u"/Plan.xml", bytes, count, u"Plan.xml文件写出错");
  // The decoded buffer belongs to this function; bytes starts as null, so this call is harmless
  // when nothing was allocated.
  std::free(bytes);
  return status;
}

}  // namespace

void AddPlanProject(const std::u16string& planFolder, const Json& request, bool mustBeNew,
                    Json& status) {
  const std::optional<std::u16string> name = PlanNameOf(request);
  const auto data = request.find("PlanData");
  const auto xml = request.find("ProjectXMLData");
  if (!name || data == request.end() || !data->is_object() || xml == request.end() ||
      !xml->is_string()) {
    // Only the text changes here: the error code is the one the caller put into status beforehand.
    status["DisplayText"] = "API参数json内容缺失或格式不正确 ProjectName、PlanData";
    return;
  }
  if (mustBeNew) {
    for (const std::u16string& existing : ListSubFolders(planFolder)) {
      // The comparison is exact, so names that differ only in case count as different.
      if (existing == *name) {
        status = PlanStatus(10, CNkString(u"已存在同名方案，因此无法新建 ProjectName=") + *name);
        return;
      }
    }
  }
  // The result of making the folder is ignored because an overwrite finds it in place; if it could
  // not be made, WritePlanFile reports that the file cannot be opened.
  const std::u16string folder = planFolder + u'/' + *name;
  (void)nkos::MakeDir(nkos::ToOsPath(folder));
  const Json jsonStatus = WritePlanJson(folder, *data);
  const Json xmlStatus = WritePlanXml(folder, xml->get<std::string>());
  // Both writes have run by now; when both failed, the Plan.json error is the one answered.
  status = jsonStatus["ErrorCode"] != 0 ? jsonStatus : xmlStatus;
}

void DeletePlanProject(const std::u16string& planFolder, const Json& request, Json& status) {
  const std::optional<std::u16string> name = PlanNameOf(request);
  if (!name) {
    status["DisplayText"] = "API参数json内容缺失 ProjectName";
    return;
  }
  const std::string folder = nkos::ToOsPath(planFolder + u'/' + *name);
  // Stays 0 when the folder does not exist, so deleting an absent plan succeeds.
  uint32_t failed = 0;
  // Links inside a plan are removed themselves, never followed.
  if (nkos::IsDirectory(folder)) (void)nkos::DeleteTree(folder, &failed);
  status = failed == 0
               ? PlanStatus(nkframe::kErrNone, u"")
               : PlanStatus(nkframe::kErrUnknown, CNkString::Formatted(u"遇到文件删除错误%d个",
                                                                       static_cast<int>(failed)));
}

}  // namespace nkworkspace
