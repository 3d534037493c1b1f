// The frame that every export of the project data store shares: the leading arguments (depot,
// project code, app), the root folder they name, and the folders below it.
//
// root = the install folder for depot "null" (any capitals), else the depot folder, followed by
// prjCode + "/" unless prjCode is "null". Items live below root + "prjData/" (+ app + "/").
#pragma once
#include <string>

#include "answers/Answers.h"

namespace nkworkspace {

// depot, then prjCode, then app (when not NULL) against the name rule: error 6 naming the first
// argument that fails.
MaybeFailure CheckPrjParams(const char* depot, const char* prjCode, const char* app);
// The depot branch of the root (plain lookup, no reload): error 6 for an unknown depot.
MaybeFailure GetPrjRootPath(const char* depot, const char* prjCode, std::u16string& out);
// The root for either branch.
MaybeFailure ResolveStoreRoot(const char* depot, const char* prjCode, std::u16string& out);
// Creates one folder level when missing; error 403 when there is no folder afterwards.
MaybeFailure EnsureFolder(std::u16string path);
// root + "prjData/" [+ app + "/"] [+ sub + "/"], after the argument and root checks; with
// create, each missing level is made (failures show in the work that follows).
MaybeFailure GetPrjSubFolder(const char* depot, const char* prjCode, const char* app,
                             const char16_t* sub, bool create, std::u16string& out);

}  // namespace nkworkspace
