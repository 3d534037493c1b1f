// The project content calls behind the exports: model history, attribute field lists of model
// databases, texture compression to KTX2 and the import description. Each answers a new UTF-8
// JSON text (nkFreeMem); a NULL argument answers error 6.
#pragma once

namespace nkworkspace {
char* ProjectHistoryA(const char* depot, const char* project);        // ANSI names
char* AttrGetFields(const char* request);                             // UTF-8 {"datasources":[...]}
char* CompressDbTexturesA(const char* database, const char* format);  // ANSI
char* UpdateDescriptionA(const char* database, const char* request);  // ANSI; UTF-8 JSON
}  // namespace nkworkspace
