// Reading a model blob column of a row into a CNkGeoModel.
#pragma once
class CNkGeoModel;
class CNkRow;

namespace nkcore {
// +1 model of the row's column; NULL with 16 (NULL column) or 5 (bad blob) on the row.
CNkGeoModel* ReadModel(CNkRow* row, const char* column);
}  // namespace nkcore
