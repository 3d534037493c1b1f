// Stored coordinate systems (NK_COORDSYS rows).
#include "nkcore/coordsys.h"
#include "common/access.h"
#include "model/row_fields.h"

// Opens rows by id and reads their columns on demand. Each getter locks the connection for the
// length of its read, and nothing is cached here.
NK_IMPLEMENT_CLASS(CNkCoordSysTable, CNkTable)
NK_IMPLEMENT_CLASS(CNkCoordSys, CNkRow)

using namespace nkcore;

CNkCoordSysTable::CNkCoordSysTable(TableState* state) : CNkTable(state) {}
CNkCoordSysTable::~CNkCoordSysTable() = default;

// The cast holds because MakeTable gives this kind of table the CoordSys row kind, for which
// MakeRow builds a CNkCoordSys.
CNkCoordSys* CNkCoordSysTable::GetCoordSysById(uint32_t id) {
  return static_cast<CNkCoordSys*>(GetRow(id));
}

CNkCoordSys::CNkCoordSys(RowState* state) : CNkRow(state) {}
CNkCoordSys::~CNkCoordSys() = default;

const NkWChar* CNkCoordSys::GetName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "NAME"));
}

// The default stands in when the column yields no number; the scale factor uses 1, which leaves a
// multiplied length as it is.
#define NK_REAL_GETTER(Fn, Column, Default) \
  double CNkCoordSys::Fn() const {          \
    ConnLock lock(m_row->conn->mutex);      \
    return RealOr(*m_row, Column, Default); \
  }
NK_REAL_GETTER(GetSemimajorAxis, "SEMIMAJOR", 0)
NK_REAL_GETTER(GetInverseFlattening, "INVFLATTENING", 0)
NK_REAL_GETTER(GetCentralMeridian, "CENTRALMERIDIAN", 0)
NK_REAL_GETTER(GetFalseEasting, "FALSEEASTING", 0)
NK_REAL_GETTER(GetFalseNorthing, "FALSENORTHING", 0)
NK_REAL_GETTER(GetScaleFactor, "SCALEFACTOR", 1)
#undef NK_REAL_GETTER
