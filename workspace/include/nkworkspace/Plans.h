// Project plans of a depot folder: depot/folder/ProjPlan/Project/<name>/ holds "Plan.json" (the
// plan's data) and "Plan.xml" (the client's XML bytes, sent and answered in base64). depot and
// folder are ANSI texts, jsonData a UTF-8 request {"Type": action text, ...}. Answers are UTF-8
// JSON for nkFreeMem, with the status as "Error" {"ErrorCode","DisplayText"} beside the data.
#pragma once

namespace nkworkspace {
// NULL when jsonData is not a JSON object.
char* ProjPlanQuery(const char* depot, const char* folder, const char* jsonData);
char* ProjPlanEdit(const char* depot, const char* folder, const char* jsonData);
}  // namespace nkworkspace
