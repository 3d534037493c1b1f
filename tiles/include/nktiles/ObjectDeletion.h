// Maintenance of model databases: deleting geo objects with the repair of their tiles, and the
// layer list of a model package. Both answer a new UTF-8 JSON text for nkFreeMem.
#pragma once
#include <cstdint>
#include <map>

namespace nktiles {
using ObjectIdMultimap = std::multimap<int32_t, int32_t>;  // geo class id -> object id

// Deletes the objects in one transaction: a tile that keeps objects gets a new last-update
// time, one left empty is deleted (and its parent when that held only it), and the nearest tile
// that remains above a deleted one is stamped too. A failed delete rolls everything back.
char* DeleteObjsInDB(const char* dataSource, const ObjectIdMultimap* objects);

// The type names of the sets of tilesets of the layer database "<folder>/<subFolder>/
// <base32 of modelName>_1.nkd" inside the model package that dataSource lies in. The folders
// must stay inside the package.
char* ListLayersInModelDB(const char* modelName, const char* dataSource, const char* folder,
                          const char* subFolder);
}  // namespace nktiles
