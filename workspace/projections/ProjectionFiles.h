// What the projection calls share: folder trimming, resolving a projection's file from a request
// or a default, reading JSON files, and the fixed success answer.
#pragma once
#include <string>

#include "answers/Answers.h"

namespace nkworkspace {

// The folder without trailing spaces, '/' and '\'.
std::string TrimFolder(const char* folder);
// The OS path of "<folder>/<name>" for a folder given with either separator.
std::string JoinOsPath(const std::string& folder, const std::u16string& name);

struct ResolvedProjection {
  std::string path;  // OS path of "<folder>/<name>.prj"
  Json object;       // the request or default it was resolved from
};
// Resolves the projection that a JSON object names ("name") inside folder (already trimmed).
MaybeFailure ResolveByName(const std::string& folder, Json object, ResolvedProjection& out);
// The same from a UTF-8 request text (NULL answers error 6).
MaybeFailure ResolveCsPrjFile(const char* folder, const char* request, ResolvedProjection& out);

// Reads a JSON object file; the reader's error otherwise.
MaybeFailure ReadJsonObject(const std::string& osPath, Json& out);
MaybeFailure SaveJsonObject(const std::string& osPath, const Json& object);

// {"Error":{"ErrorCode":0}} in a 32-byte answer buffer.
char* FixedSuccessAnswer();
char* InvalidArgument();  // error 6 "无效参数"
// The system projection folder: install folder + "csprjs" [+ "/" + subfolder]. False when the
// subfolder would lead outside it.
bool SystemFolder(const std::string& subfolder, std::string& out);

}  // namespace nkworkspace
