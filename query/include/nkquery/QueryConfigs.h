// The query configurations of the web client: JSON documents kept whole in a folder that the
// host names, one file "<cfgName>.json" each, under the name the document carries in
// "info"."cfgName". Folders and names are ANSI, documents UTF-8 JSON; every answer is a new UTF-8
// text for nkFreeMem, and *outLen receives its length plus 1 (0 with a NULL answer).
#pragma once
#include <cstdint>

namespace nkquery {
// {"Error":{"ErrorCode":0}} once the document replaced any earlier file of its name, else an
// error JSON (5 not JSON, 2 no plain "info"."cfgName", the file error when it cannot be written).
char* QueryConfigAdd(const char* folder, const char* document, uint32_t* outLen);
// The stored document, or the file error as error JSON; NULL for a name that is no plain file
// name or an empty folder.
char* QueryConfigGet(const char* folder, const char* name, uint32_t* outLen);
}  // namespace nkquery
