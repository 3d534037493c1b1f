// Making table and row objects of the most specific class, and the dataset's state.
#pragma once
#include <string_view>

#include "tables/table_state.h"

class CNkDataset;
class CNkGeoClass;
class CNkTile;
class CNkTable;
class CNkDBConnectionInfo;

namespace nkcore {

struct DatasetState {
  CNkDataset* self = nullptr;
  CNkDBDataSource* ds = nullptr;  // counted
  ConnState* conn = nullptr;
  CNkTable* dataClass = nullptr;  // system tables, counted, made on first use
  CNkTable* registry = nullptr;
  CNkTable* sets = nullptr;
  CNkTable* textures = nullptr;
  CNkTable* techniques = nullptr;
  CNkTable* coordSys = nullptr;
  CNkTable* opLog = nullptr;
  ~DatasetState();
};

// The table of that name (case ignored) as an object of kind (+1), or NULL with 2 on err.
CNkTable* OpenTableOf(ConnState& c, std::u16string_view name, TableKind kind, CNkObject* err);
CNkTable* MakeTable(TableKind kind, TableState* state);
// The connection's dataset (+1): its one dataset object while anybody holds it.
CNkDataset* DatasetOf(ConnState& c);
// The geo class of a tile's objects (+1), or NULL with the error on the tile (2 without class).
CNkGeoClass* GeoClassOfTile(CNkTile* tile, ConnState& c);
void RollbackOpenTransaction(CNkDBDataSource* ds);
CNkDBConnectionInfo* MakeConnectionInfo(const std::u16string& database);

}  // namespace nkcore
