// Projection files (".prj" JSON objects named after their projection), the default projection of
// a folder ("def.dat") and the projection a project uses. Folders are ANSI paths, requests UTF-8
// JSON; every answer is a new UTF-8 JSON text for nkFreeMem.
#pragma once

namespace nkworkspace {
char* CsPrjAdd(const char* folder, const char* request, bool dropUserId);
char* CsPrjDelete(const char* folder, const char* request);
char* CsPrjList(const char* folder);
char* CsPrjGet(const char* folder, const char* request);
char* CsPrjGetAll(const char* folder);
char* CsPrjSetDef(const char* folder, const char* request);
char* CsPrjGetDef(const char* folder, const char* subfolder, bool useFolderDef);
char* CsPrjGetCurPrjUse(const char* sharedFolder, const char* projectFolder, const char* subfolder,
                        const char* depot, const char* project);
}  // namespace nkworkspace
