// The JSON objects of a project's data store: named objects by key and anonymous objects by id,
// kept in one document per depot, project and app. depot, prjCode and app are ANSI texts (app may
// be NULL), szKey ANSI, jsonData UTF-8. Every answer is a UTF-8 JSON text for nkFreeMem.
#pragma once
#include <cstdint>

namespace nkworkspace {
char* SetPrjJson(const char* depot, const char* prjCode, const char* app, const char* szKey,
                 const char* jsonData);
char* SetPrjJsonById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                     const char* jsonData);
char* GetPrjJsonByKey(const char* depot, const char* prjCode, const char* app, const char* szKey);
char* GetPrjJsonById(const char* depot, const char* prjCode, const char* app, int32_t objId);
char* GetPrjAllJson(const char* depot, const char* prjCode, const char* app);
char* RemovePrjJsonByKey(const char* depot, const char* prjCode, const char* app,
                         const char* szKey);
char* RemovePrjJsonByObjId(const char* depot, const char* prjCode, const char* app, int32_t objId);
char* RemovePrjAllJson(const char* depot, const char* prjCode, const char* app);
char* DelPrjJsonByKeys(const char* depot, const char* prjCode, const char* app,
                       const char* jsonData);
char* DelPrjJsonByObjIds(const char* depot, const char* prjCode, const char* app,
                         const char* jsonData);
}  // namespace nkworkspace
