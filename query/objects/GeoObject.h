// Opening a geo class by id through the calling thread's connection (with the connection's
// buffers of sets of tilesets) and finding one of its objects by id or by name.
#pragma once
#include <cstdint>

#include "common/Failure.h"
#include "nkcore/dataclass.h"
#include "nkcore/pool.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
struct OpenedClass {
  CNkRef<CNkSetOfTileset> set;  // empty for a class without a set
  CNkRef<CNkGeoClass> geoClass;
};

// False with the error of the object that failed (data source, dataset or tileset table).
bool OpenGeoObjectById(CNkThreadDBDataSource* connection, int32_t geoClassId, OpenedClass& out,
                       Failure& failure);
// The connection for the ANSI data-source name and the class opened through it.
struct ClassOfCall {
  CNkRef<CNkThreadDBDataSource> connection;
  OpenedClass opened;
  CNkGeoClass* geoClass() const { return opened.geoClass.get(); }
};
bool OpenClassOfCall(const char* dataSource, int32_t geoClassId, ClassOfCall& out,
                     Failure& failure);
// The object of that id; otherwise 2 "指定对象不存在".
CNkRef<CNkGeoRow> FindObjectRow(CNkGeoClass* geoClass, int32_t objId, Failure& failure);
// The object of that id as a row to write back, nothing of it read: its UpdateRow answers
// whether it exists (FailureOf the class: code 2); otherwise 2 "指定对象不存在". ObjectExists
// looks the object up alone.
CNkRef<CNkGeoRow> ObjectRowToWrite(CNkGeoClass* geoClass, int32_t objId, Failure& failure);
bool ObjectExists(CNkGeoClass* geoClass, int32_t objId);
// The first object (in id order) whose NAME equals the name exactly; empty when none.
CNkRef<CNkGeoRow> FirstObjectNamed(CNkGeoClass* geoClass, const NkWChar* name);
}  // namespace nkquery
