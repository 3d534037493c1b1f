// The members of a statistics result: the class figures, the tiles with the largest figures,
// the tiles themselves when there are few, and the materials grouped by technique.
#pragma once
#include <functional>
#include <map>

#include "modeldb_info/JsonAnswer.h"
#include "tileset_info/TilesetInfoTotals.h"

namespace nktiles {
using MaterialTechniques = std::map<CNkString, CNkString>;  // material name -> technique name

// Appends the members after "time". readTechniques is asked only when the class has no block
// references (materials are listed only then).
void WriteTilesetInfoJson(Json& out, const TilesetInfoTotals& totals,
                          const std::function<MaterialTechniques()>& readTechniques);
Json WriteTileInfoJson(const TileInfoRecord& tile);
}  // namespace nktiles
