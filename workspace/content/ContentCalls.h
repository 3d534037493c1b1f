// The work of the project content exports, each answering a new UTF-8 JSON text for nkFreeMem:
// the model history of a project, the attribute field lists of model databases, the texture
// compression to KTX2 and the description of the last import.
#pragma once
#include <string>

#include "answers/Answers.h"
#include "content/ContentLock.h"

namespace nkworkspace {

// Fills history and snapshotModels from the project's "proj.json" and the models' operation
// logs. Answers NULL when the history can be written, else the error JSON.
char* LoadHistory(CProjContentLock& call);
// {"Error":{"ErrorCode":0},"history":[{"version","modelCode","description","date"},...]}.
char* WriteHistoryJson(const CProjContentLock& call);

// The last description and date of one model's log into `record`.
MaybeFailure ReadModelLog(const CProjContentLock& call, const std::u16string& code,
                          ModelHistoryRecord& record);

// "YYYY-MM-DD hh:mm:ss" read as local time (daylight saving off); 0 unless all six fields read
// and form a valid time.
int64_t ParseLocalDate(std::u16string_view text);

}  // namespace nkworkspace

namespace nkworkspace {

struct FieldListEntry {
  std::u16string alias;  // the merge key, compared ignoring case
  std::u16string group;
  bool readOnly = false;
  bool nullEnable = false;
  int32_t type = 0;
  int32_t len = 0;
  std::vector<std::u16string> datasources;  // listed names, first seen first, each once
};

// {"Error":{"ErrorCode":0},"fields":[...]}: the field registries of the request's
// {"datasources":[name,...]} merged by alias. request is UTF-8 and may be NULL.
char* GetFieldsJson(const char* request);
// Adds the registry rows of one data source to `entries`.
MaybeFailure ReadColumnRegistry(const std::u16string& name, std::vector<FieldListEntry>& entries);

}  // namespace nkworkspace

namespace nkworkspace {

// Converts the texture images of the model database `database` to KTX2 with the install
// folder's Convert2KTX.sh and stores them in the texture rows' KTXIMAGE. A format other than
// "ktx" (any case) converts nothing. Both texts are UTF-16 and not NULL.
char* CompressDbTextures(const NkWChar* database, const NkWChar* format);
// The folder name part of the work folder: the second-to-last part of the database argument,
// "ktx" for an argument of fewer parts.
std::u16string TextureWorkName(std::u16string_view database);
// The extension an image file of IMAGENAME gets: its last dot part when that is 1 to 8 letters
// or digits, else "png".
std::u16string ImageExtension(std::u16string_view imageName);

// Sets "DESC" of the last operation-log row of `database` from {"description": text} (UTF-8).
char* UpdateImportDescription(const NkWChar* database, const char* request);

}  // namespace nkworkspace
