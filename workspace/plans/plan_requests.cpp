// The plan requests: parsed, dispatched on their exact "Type" text, answered with the status as
// "Error" after the data members.
#include "answers/AnswerText.h"
#include "nkfcu/NkJson.h"
#include "nkframe/ErrorCodes.h"
#include "plans/PlanActions.h"

namespace nkworkspace {
namespace {

constexpr const char* kList = "获取Project清单";
constexpr const char* kRead = "获取特定Project进度数据";
constexpr const char* kAdd = "添加新的Project进度数据";
constexpr const char* kOverwrite = "修改覆盖特定Project进度数据";
constexpr const char* kDelete = "删除Project进度数据";

// The "Type" member as text (a number or other value as its JSON text); nullopt when missing or
// null, which leaves the status as it is.
std::optional<std::string> TypeOf(const Json& request) {
  const auto it = request.find("Type");
  if (it == request.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  std::string text;
  NkWriteJson(*it, text);
  return text;
}

Json UnknownType(const std::string& type, const char* choices) {
  return PlanStatus(
      nkframe::kErrBadArgument,
      CNkString::FromUtf8("API参数json内容无效 Type:" + type + " 实际可选值: " + choices));
}

bool Parse(const char* jsonData, CMyJsonObj& request) {
  return jsonData != nullptr && request.LoadUTF8(jsonData);
}

}  // namespace

char* QueryProjPlan(const std::u16string& planFolder, const char* jsonData) {
  CMyJsonObj request;
  if (!Parse(jsonData, request)) return nullptr;
  Json answer = Json::object();
  Json status = PlanStatus(nkframe::kErrBadArgument, u"API参数无效");
  Base64Text xml;
  if (const std::optional<std::string> type = TypeOf(request.Json())) {
    if (*type == kList) {
      ListPlanProjects(planFolder, answer, status);
    } else if (*type == kRead) {
      ReadPlanProject(planFolder, request.Json(), answer, xml, status);
    } else {
      status = UnknownType(*type, "获取Project清单、获取特定Project进度数据");
    }
  }
  // Written in place: the base64 of a large Plan.xml is most of the answer and needs no escapes.
  AnswerText text(xml.length + 4096);
  char separator = '{';
  for (const auto& [key, value] : answer.items()) {
    text.Append(separator);
    separator = ',';
    text.AppendJson(Json(key));
    text.Append(':');
    text.AppendJson(value);
  }
  if (xml.text != nullptr) {
    text.Append(separator);
    separator = ',';
    text.Append(R"("ProjectXMLData":")");
    text.AppendAscii(std::u16string_view(xml.text, xml.length));
    text.Append('"');
  }
  text.Append(separator);
  text.Append(R"("Error":)");
  text.AppendJson(status);
  text.Append('}');
  return text.Release();
}

char* EditProjPlan(const std::u16string& planFolder, const char* jsonData) {
  CMyJsonObj request;
  Json answer = Json::object();
  if (!Parse(jsonData, request)) {
    answer["Error"] = PlanStatus(nkframe::kErrBadArgument, u"API参数无效，JSON识别出错");
    return JsonAnswer(answer);
  }
  Json status = PlanStatus(nkframe::kErrBadArgument, u"API参数无效");
  if (const std::optional<std::string> type = TypeOf(request.Json())) {
    if (*type == kAdd || *type == kOverwrite) {
      AddPlanProject(planFolder, request.Json(), *type == kAdd, status);
    } else if (*type == kDelete) {
      DeletePlanProject(planFolder, request.Json(), status);
    } else {
      status = UnknownType(
          *type, "添加新的Project进度数据、修改覆盖特定Project进度数据、删除Project进度数据");
    }
  }
  answer["Error"] = std::move(status);
  return JsonAnswer(answer);
}

}  // namespace nkworkspace
