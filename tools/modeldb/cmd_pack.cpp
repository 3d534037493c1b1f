// nkmodeldb pack / unpack: every model blob of the database (class models and blocks) rewritten
// in the packed or the glb form, in one transaction; a blob that does not decode stops the
// rewrite and changes nothing.
#include <cstdio>

#include "commands.h"
#include "nkcore/gltf.h"
#include "sqlite_db.h"

namespace nkmodeldb {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Takes the table name bare but the column already quoted, as CmdPack passes it. Errors leave as
// exceptions, and rows updated before one are undone only because the caller holds the transaction
// open. The result counts the rows written, not the rows read.
int Rewrite(Database& db, const std::string& table, const std::string& column, int form) {
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> rows;
  {
    // All rows are loaded and this statement is closed by the inner block before any update, so no
    // read cursor is open on the table while it changes. The cost is that every blob of the column
    // is in memory at once.
    Statement s(db.Handle(), "SELECT OBJID, " + column + " FROM " + Quoted(table) + " WHERE " +
                                 column + " IS NOT NULL");
    while (s.Step()) rows.push_back({s.Int(0), s.Blob(1)});
  }
  Statement u(db.Handle(), "UPDATE " + Quoted(table) + " SET " + column + " = ? WHERE OBJID = ?");
  int changed = 0;
  for (auto& [id, blob] : rows) {
    CNkObject* err = new CNkObject();
    CNkGeoModel* m = CNkGeoModel::FromBlob(blob.data(), blob.size(), err);
    // The message is copied into a std::string first, because the next line gives up the object
    // that holds it.
    std::string why = CNkString(err->GetErrorMsg()).ToUtf8();
    err->Release();
    if (!m)
      throw std::runtime_error(table + " row " + std::to_string(id) + " " + column + ": " + why);
    std::vector<uint8_t> out;
    bool ok = m->ToBlob(out, form);
    why = CNkString(m->GetErrorMsg()).ToUtf8();
    m->Release();
    if (!ok) throw std::runtime_error(table + " row " + std::to_string(id) + ": " + why);
    // A blob that encodes to the same bytes is neither written nor counted.
    if (out == blob) continue;
    u.Reset();
    u.Bind(1, out).Bind(2, id);
    u.Step();
    ++changed;
  }
  return changed;
}

}  // namespace

int CmdPack(const Args& a, int form) {
  if (a.positional.size() != 1) {
    std::fprintf(stderr, "usage: nkmodeldb %s DB\n", form ? "pack" : "unpack");
    return 2;
  }
  Database db(a.positional[0], true);
  std::vector<std::pair<std::string, std::string>> columns;
  {
    Statement c(db.Handle(), "SELECT TABLENAME FROM NK_DATACLASS ORDER BY OBJID");
    while (c.Step()) {
      std::string t = c.Text(0);
      // Table names come out of the database and end up in SQL text, so only plain identifiers of
      // existing tables go on.
      if (!IsPlainIdentifier(t) || !db.HasTable(t)) continue;
      for (const auto& col : db.Columns(t)) {
        std::string l = Lower(col);
        if (l == "model" || l == "simpmodel" || l == "compmodel") columns.push_back({t, col});
      }
    }
    Statement s(db.Handle(), "SELECT GEOBLOCKTABLE FROM NK_SETOFTILESET ORDER BY OBJID");
    while (s.Step()) {
      std::string t = s.Text(0);
      if (!t.empty() && IsPlainIdentifier(t) && db.HasTable(t)) columns.push_back({t, "MODEL"});
    }
  }
  // IMMEDIATE takes the write lock before the first blob is read, so no other connection can
  // change a row between its read and its update.
  db.Exec("BEGIN IMMEDIATE");
  int changed = 0;
  try {
    for (const auto& [table, column] : columns) changed += Rewrite(db, table, Quoted(column), form);
    db.Exec("COMMIT");
  } catch (...) {
    db.Exec("ROLLBACK");
    throw;
  }
  std::fprintf(stderr, "%s: %d blobs rewritten\n", form ? "pack" : "unpack", changed);
  return 0;
}

}  // namespace nkmodeldb
