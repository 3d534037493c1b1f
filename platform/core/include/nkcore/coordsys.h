// Coordinate systems stored in a model database (NK_COORDSYS): parameters only; the math is the
// foundation's CNkGeoCoordinateSystem / CNkProCoordinateSystem.
#pragma once
#include <cstdint>

#include "nkcore/process.h"
#include "nkcore/table.h"

class CNkCoordSys;

class NKCORE_API CNkCoordSysTable : public CNkTable {  // rows CNkCoordSys
  NK_DECLARE_CLASS(CNkCoordSysTable)
 public:
  CNkCoordSys* GetCoordSysById(uint32_t id);  // +1, NULL (2); id 1 is the dataset's own

 protected:
  CNkCoordSysTable(nkcore::TableState* state);
  ~CNkCoordSysTable() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkCoordSys : public CNkRow {
  NK_DECLARE_CLASS(CNkCoordSys)
 public:
  const NkWChar* GetName() const;
  double GetSemimajorAxis() const;
  double GetInverseFlattening() const;  // 0 = sphere
  double GetCentralMeridian() const;
  double GetFalseEasting() const;
  double GetFalseNorthing() const;
  double GetScaleFactor() const;

 protected:
  explicit CNkCoordSys(nkcore::RowState* state);
  ~CNkCoordSys() override;
  friend struct nkcore::Access;
};
