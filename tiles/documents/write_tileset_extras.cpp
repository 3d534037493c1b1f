// The "Norka" member of a root document: texture reuse and the coordinate system of the set.
#include "documents/TilesetDocument.h"
#include "nkcore/coordsys.h"
#include "nkfcu/NkRef.h"

namespace nktiles {

void WriteTilesetExtras(CMyJsonObj* document, CNkTilesetTable* table) {
  CNkRef<CNkTilesetTable> held(table);
  if (document == nullptr) return;
  nlohmann::ordered_json extras = nlohmann::ordered_json::object();
  extras["reuseTex"] = true;
  CNkRef<CNkSetOfTileset> set(table != nullptr ? table->GetSetOfTileset() : nullptr);
  CNkRef<CNkCoordSys> cs(set ? set->GetCoordSys() : nullptr);
  if (cs) {
    extras["CS"] = {cs->GetSemimajorAxis(), cs->GetInverseFlattening(), cs->GetCentralMeridian(),
                    cs->GetFalseEasting(),  cs->GetFalseNorthing(),     cs->GetScaleFactor()};
  }
  document->Json()["Norka"] = std::move(extras);
}

}  // namespace nktiles
