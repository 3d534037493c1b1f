// The actions of the plan exports on one plan folder, and what they share: the status object
// {"ErrorCode","DisplayText"} (the text also when empty) and the plan name rule.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "answers/Answers.h"

namespace nkworkspace {

inline constexpr uint64_t kMaxPlanFileBytes = 256ull << 20;

Json PlanStatus(int code, const CNkString& text);
// "ProjectName" when it is a string naming one entry of the plan folder; nullopt otherwise.
std::optional<std::u16string> PlanNameOf(const Json& request);
// The names of the plan folder's sub-folders, in scan order.
std::vector<std::u16string> ListSubFolders(const std::u16string& folder);

// Query: "获取Project清单" and "获取特定Project进度数据".
void ListPlanProjects(const std::u16string& planFolder, Json& answer, Json& status);
// The base64 of Plan.xml (malloc'd UTF-16) goes to xmlBase64, to be answered as
// "ProjectXMLData" after the members of answer.
struct Base64Text {
  NkWChar* text = nullptr;
  size_t length = 0;
  ~Base64Text() { std::free(text); }
};
void ReadPlanProject(const std::u16string& planFolder, const Json& request, Json& answer,
                     Base64Text& xmlBase64, Json& status);
// Edit: add (mustBeNew) or overwrite, and delete.
void AddPlanProject(const std::u16string& planFolder, const Json& request, bool mustBeNew,
                    Json& status);
void DeletePlanProject(const std::u16string& planFolder, const Json& request, Json& status);

// The request's dispatch; the query answers NULL for a request that is not a JSON object.
char* QueryProjPlan(const std::u16string& planFolder, const char* jsonData);
char* EditProjPlan(const std::u16string& planFolder, const char* jsonData);

}  // namespace nkworkspace
