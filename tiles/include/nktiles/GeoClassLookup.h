// Between the id and the type name of a geo class of a model database.
#pragma once
#include <cstdint>

namespace nktiles {

constexpr uint32_t kNoGeoClass = 0xFFFFFFFFu;

// The class id of the class with that type (case ignored), or kNoGeoClass. A NULL type name is
// passed on to the core, which knows no class by it.
uint32_t GetGeoClassIdByType(const char* dataSource, const char* typeName);
// The type of the class with that id as a new ANSI text (freed with nkFreeMem), or NULL.
char* GetGeoClassTypeById(const char* dataSource, uint32_t classId);

}  // namespace nktiles
