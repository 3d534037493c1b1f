// Information answers about a model database: its sets of tilesets, the materials of a set by
// technique, one material, one technique and its shader texts, and the rows of the data-class
// table. Texts come in as ANSI; every answer is a new UTF-8 text for nkFreeMem (the shader answer
// is the shader itself, or error JSON).
#pragma once
#include <cstdint>

namespace nktiles {
char* GetSetOfTilesetListJson(const char* dataSource);
char* GetMaterialListJson(const char* dataSource, uint32_t sotId);
char* GetMaterialDefJson(const char* dataSource, uint32_t sotId, const char* materialName);
char* GetTechDefJson(const char* dataSource, const char* techName);
char* GetTechShader(const char* dataSource, const char* techName, const char* shaderType);
char* GetDataClassJson(const char* dataSource);
}  // namespace nktiles
