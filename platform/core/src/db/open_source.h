// Opening a resolved data source as a connection: a model database (read-write, WAL), a
// read-only tile store, or a package (its store, its manifest, its optional model database).
#pragma once
#include <string>

#include "registry/name_resolution.h"

class CNkDBDataSource;

namespace nkcore {

struct ConnState;
struct OpenError {
  int code = 0;
  std::u16string text;
};

// +1 connection, or NULL with e filled (codes 13 of section "core error texts").
CNkDBDataSource* OpenDataSource(const Resolved& r, const Snapshot& s, OpenError& e);
// A model database opened read-only (a package's own), named name.
CNkDBDataSource* OpenReadOnlyModel(const std::u16string& name, const std::string& path,
                                   const Snapshot& s, OpenError& e);
// Opens the SQLite file of c with the core's settings; read-only or read-write.
bool OpenSqlite(ConnState& c, const std::string& path, bool readOnly, OpenError& e);
// Reads NK_META of c: kind must be wanted ("model" or "tilestore") and schema "1".
bool CheckMeta(ConnState& c, const char* wanted, std::string* foundKind, OpenError& e);
// A read-only store's meta: map name, extent, root document.
void ReadStoreMeta(ConnState& c);
// A package folder (manifest, store, model database name).
bool OpenPackage(ConnState& c, OpenError& e);

}  // namespace nkcore
