// Table and row objects are made as the most specific class their table holds.
#include "model/factories.h"

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "nkcore/coordsys.h"
#include "nkcore/dataclass.h"
#include "nkcore/material.h"
#include "nkcore/oplog.h"
#include "nkcore/tileset.h"

namespace nkcore {

// Maps a table kind to its class and, through the row kind stored in the state, to the class of
// its rows. OpenTableOf finds the table in the schema, fills a TableState and passes it to
// MakeTable; MakeRow later picks the row class from the recorded kind. Callers cast the results
// down without a check, so a new kind needs matching cases in both switches.
CNkTable* MakeTable(TableKind kind, TableState* s) {
  switch (kind) {
    case TableKind::GeoClass:
      s->rowKind = RowKind::GeoRow;
      return Access::New<CNkGeoClass>(s);
    case TableKind::Tileset:
      s->rowKind = RowKind::Tile;
      return Access::New<CNkTilesetTable>(s);
    case TableKind::Block:
      s->rowKind = RowKind::Block;
      return Access::New<CNkGeoBlockTable>(s);
    case TableKind::Material:
      s->rowKind = RowKind::Material;
      return Access::New<CNkMaterialTable>(s);
    case TableKind::Technique:
      s->rowKind = RowKind::Technique;
      return Access::New<CNkTechniqueTable>(s);
    case TableKind::Texture:
      s->rowKind = RowKind::Texture;
      return Access::New<CNkTextureTable>(s);
    case TableKind::CoordSys:
      s->rowKind = RowKind::CoordSys;
      return Access::New<CNkCoordSysTable>(s);
    case TableKind::OpLog:
      s->rowKind = RowKind::Plain;
      return Access::New<CNkDataOPLogTable>(s);
    case TableKind::Sets:
      s->rowKind = RowKind::SetOfTileset;
      return Access::New<CNkTable>(s);
    case TableKind::Plain:
      break;
  }
  s->rowKind = RowKind::Plain;
  return Access::New<CNkTable>(s);
}

// The row comes back as its base type; a plain kind leaves the switch and becomes a bare CNkRow.
CNkRow* MakeRow(RowKind kind, RowState* s) {
  switch (kind) {
    case RowKind::SetOfTileset:
      return Access::New<CNkSetOfTileset>(s);
    case RowKind::Tile:
      return Access::New<CNkTile>(s);
    case RowKind::GeoRow:
      return Access::New<CNkGeoRow>(s);
    case RowKind::Block:
      return Access::New<CNkGeoBlockRow>(s);
    case RowKind::Material:
      return Access::New<CNkMaterial>(s);
    case RowKind::Technique:
      return Access::New<CNkTechnique>(s);
    case RowKind::Texture:
      return Access::New<CNkTexture>(s);
    case RowKind::CoordSys:
      return Access::New<CNkCoordSys>(s);
    case RowKind::Plain:
      break;
  }
  return Access::New<CNkRow>(s);
}

// Returns null on failure, with err passed along to take the reason. The callers in the dataset
// hold the connection's lock around this call.
CNkTable* OpenTableOf(ConnState& c, std::u16string_view name, TableKind kind, CNkObject* err) {
  if (c.db == nullptr || name.empty()) {
    Raise(err, 2, err::kNoTable, {name});
    return nullptr;
  }
  int64_t version = 0;
  // Comes before the cache lookup, and the same version is used again for the schema check at the
  // end.
  if (!SyncSchemaVersion(c, version, err)) return nullptr;
  const std::string n8 = U8(name);
  std::string spelled;
  // A cached layout already knows the table's spelling and saves the query. Otherwise the lookup
  // ignores ASCII case, so nk_texture finds NK_TEXTURE, and the schema's own spelling is the one
  // kept.
  if (auto cached = CachedLayout(c, n8)) {
    spelled = cached->table;
  } else {
    Stmt st;
    if (!PrepareInternal(
            c, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
            st, err))
      return nullptr;
    sqlite3_bind_text(st.get(), 1, n8.c_str(), -1, SQLITE_TRANSIENT);
    if (Step(c, st.get(), err) != SQLITE_ROW) {
      Raise(err, 2, err::kNoTable, {name});
      return nullptr;
    }
    // The assignment copies the name, which must outlive the statement at the end of this block.
    spelled = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  }
  auto* t = new TableState;
  t->name = std::move(spelled);
  t->name16 = U16(t->name);
  t->ds = c.self;
  // The state counts its own reference to the data source, as it also keeps a bare pointer to the
  // connection.
  t->ds->AddRef();
  t->conn = &c;
  t->kind = kind;
  CNkTable* table = MakeTable(kind, t);
  // From here the state is reached through the table object, so a schema that can't be read is
  // handled by releasing the table.
  if (CurrentSchemaAt(*t, version, err) == nullptr) {
    table->Release();
    return nullptr;
  }
  return table;
}

}  // namespace nkcore
