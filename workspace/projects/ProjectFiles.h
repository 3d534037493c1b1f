// What the project lists share: the folder scan for project files, reading one, the screenshot
// address and the fixed texts.
#pragma once
#include <string>
#include <vector>

#include "answers/Answers.h"
#include "nkfcu/NkJson.h"

namespace nkworkspace {

// The names of the files (not folders) matching "*.json" in a '/'-ended folder, in scan order;
// none when the folder cannot be read.
std::vector<std::u16string> ListJsonFiles(const std::u16string& folder);
// A non-empty "name" string, else "".
std::string ProjectName(const Json& project);
// The "screenshot" text trimmed of blanks, with prefix in front when it holds no "/" or "\";
// "" when there is no screenshot string.
std::string ScreenshotAddress(const Json& project, const std::string& prefix);
// A project file has an address of its own (a non-empty "uri") or a "layers" member.
bool HasOwnUri(const Json& project);
bool IsProjectFile(const Json& project);
// The file name without its last extension (a leading "." is no extension).
std::u16string ProjectCodeOf(const std::u16string& fileName);
// Error 2 "未发现指定的仓库“" + depot + "”".
Failure UnknownDepotFailure(const char* depot);
Failure NullArgumentFailure();  // 8 "参数为NULL"

}  // namespace nkworkspace
