// nkmodeldb check DB: the invariants every model database keeps (tiles of a class's own set, an
// acyclic tile tree, classes of the tile's set, materials naming existing techniques and
// textures, a type name per class, unique image keys, texture file names below 64 bytes,
// non-root tiles with a class holding objects, no object in a root tile with children: such a
// root has no body, so its objects are never served) and that every model blob decodes.
// One line per fault on stdout; exit code 1 when there is any.
#include <cstdio>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "nkcore/gltf.h"
#include "nkfcu/NkJson.h"
#include "sqlite_db.h"

namespace nkmodeldb {
namespace {

// Checks a model database and prints each fault as it is found, going on afterwards so that one
// run shows many. CmdCheck drives one Checker: ReadCatalogue loads sets and classes, CheckTextures
// loads technique and texture names, CheckSet compares a set's tables with those lists, and
// CheckClassBlobs decodes the models in the class tables. The order matters, since CheckSet before
// CheckTextures would report each technique and texture as missing. Lower folds only A to Z and
// leaves other bytes as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Holds the lists the steps share and the fault count that decides the exit code. The database is
// kept by reference, so it has to outlive the checker.
struct Checker {
  explicit Checker(Database& d) : db(d) {}
  Database& db;
  int faults = 0;
  void Fault(const std::string& text) {
    std::printf("%s\n", text.c_str());
    ++faults;
  }

  // An empty blocks or materials name means the set has no such table, which is no fault; tileset
  // has to name one.
  struct Set {
    int64_t id;
    std::string tileset, blocks, materials;
  };
  std::vector<Set> sets;
  // set stays empty when SOTID is NULL. table is the name as stored, so it must pass
  // IsPlainIdentifier before it goes into SQL text.
  struct Class {
    int64_t id;
    std::string type, table;
    std::optional<int64_t> set;
  };
  // CheckSet keeps pointers into this vector, so it must not grow once ReadCatalogue is done.
  std::vector<Class> classes;

  void ReadCatalogue() {
    Statement s(db.Handle(),
                "SELECT OBJID, TILESETTABLE, GEOBLOCKTABLE, MATERIALTABLE FROM NK_SETOFTILESET "
                "ORDER BY OBJID");
    while (s.Step()) sets.push_back({s.Int(0), s.Text(1), s.Text(2), s.Text(3)});
    Statement c(db.Handle(),
                "SELECT OBJID, TYPE, TYPENAME, TABLENAME, SOTID FROM NK_DATACLASS ORDER BY OBJID");
    while (c.Step()) {
      Class k{c.Int(0), c.Text(1), c.Text(3), std::nullopt};
      if (!c.IsNull(4)) k.set = c.Int(4);
      if (c.IsNull(2) || c.Text(2).empty()) Fault("class " + k.type + " has no TYPENAME");
      classes.push_back(k);
    }
    for (const auto& k : classes) {
      bool known = false;
      for (const auto& set : sets) known = known || (k.set && *k.set == set.id);
      if (k.set && !known)
        Fault("class " + k.type + " names the missing set " + std::to_string(*k.set));
      // From here on only classes without a set matter; CheckSet compares tile numbers for the
      // others. A bad or missing table is passed over quietly, because CheckClassBlobs reports it
      // for these classes.
      if (k.set || !IsPlainIdentifier(k.table) || !db.HasTable(k.table)) continue;
      Statement r(db.Handle(), "SELECT count(*) FROM " + Quoted(k.table) +
                                   " WHERE TILE IS NOT NULL AND TILE <> -1");
      if (r.Step() && r.Int(0))
        Fault("class " + k.type + " has no set but " + std::to_string(r.Int(0)) +
              " objects name tiles");
    }
  }

  // Tells whether the table can be queried and records the fault when it can't, so callers just
  // skip on false. The name is tested before use because a table name can't be bound as a
  // parameter and is joined into the SQL text.
  bool Table(const std::string& name, const std::string& what) {
    if (!IsPlainIdentifier(name)) {
      Fault(what + " table name '" + name + "' is not a plain identifier");
      return false;
    }
    if (!db.HasTable(name)) {
      Fault(what + " table " + name + " is missing");
      return false;
    }
    return true;
  }

  // FromBlob gives null for a blob it can't decode and leaves the reason in err, which must be
  // read before err is released. Both objects are released here, so a run over many blobs doesn't
  // pile them up.
  void Blob(const std::vector<uint8_t>& bytes, const std::string& where) {
    CNkObject* err = new CNkObject();
    CNkGeoModel* m = CNkGeoModel::FromBlob(bytes.data(), bytes.size(), err);
    if (m) {
      m->Release();
    } else {
      Fault(where + " does not decode: " + CNkString(err->GetErrorMsg()).ToUtf8());
    }
    err->Release();
  }

  // Without its tile table there is nothing to compare the set's classes with, so a missing one
  // ends the work on this set, blocks and materials included.
  void CheckSet(const Set& set) {
    std::string where = "set " + std::to_string(set.id);
    if (!Table(set.tileset, where + " tileset")) return;
    // Tiles: parents exist, no cycle, classes of this set, non-root tiles with a class hold rows.
    std::map<int64_t, std::optional<int64_t>> parent;
    std::map<int64_t, std::optional<int64_t>> geoClass;
    Statement t(db.Handle(), "SELECT OBJID, PARENT, GEOCLASS FROM " + Quoted(set.tileset));
    while (t.Step()) {
      // The tile service reads a PARENT of NULL or -1 as a root.
      parent[t.Int(0)] =
          t.IsNull(1) || t.Int(1) == -1 ? std::nullopt : std::optional<int64_t>(t.Int(1));
      geoClass[t.Int(0)] =
          t.IsNull(2) || t.Int(2) == -1 ? std::nullopt : std::optional<int64_t>(t.Int(2));
    }
    for (const auto& [id, p] : parent) {
      if (p && !parent.count(*p))
        Fault(where + " tile " + std::to_string(id) + " names the missing parent " +
              std::to_string(*p));
      // Walks up until a root, a missing parent or a tile seen before. With 5 under 7 and 7 under
      // 5, the walk from 5 adds 7, meets 5 again and reports a cycle; without seen it would not
      // end.
      std::set<int64_t> seen{id};
      for (auto q = p; q && parent.count(*q); q = parent[*q]) {
        if (!seen.insert(*q).second) {
          Fault(where + " tile " + std::to_string(id) + " is in a parent cycle");
          break;
        }
      }
    }
    std::map<int64_t, const Class*> ofSet;
    for (const auto& c : classes)
      if (c.set && *c.set == set.id) ofSet[c.id] = &c;
    // A parent that doesn't exist gets in here too, which does no harm because only known tiles
    // are looked up.
    std::set<int64_t> hasChildren;
    for (const auto& [id, p] : parent)
      if (p) hasChildren.insert(*p);
    std::map<int64_t, int64_t> rowsPerTile;
    for (const auto& [id, c] : ofSet) {
      if (!Table(c->table, "class " + c->type)) continue;
      Statement r(db.Handle(), "SELECT TILE, count(*) FROM " + Quoted(c->table) +
                                   " WHERE TILE IS NOT NULL AND TILE <> -1 GROUP BY TILE");
      while (r.Step()) {
        const int64_t tile = r.Int(0);
        if (!parent.count(tile)) {
          Fault("class " + c->type + ": " + std::to_string(r.Int(1)) +
                " objects name the missing tile " + std::to_string(tile) + " of " + where);
          // Going on would let parent[tile] add the unknown number to the map, where it would look
          // like a root.
          continue;
        }
        if (!parent[tile] && hasChildren.count(tile))
          Fault("class " + c->type + ": " + std::to_string(r.Int(1)) + " objects name the root " +
                std::to_string(tile) + " of " + where +
                ", which has children and so no body: they are never served");
        // Only rows of the class the tile itself names are counted, so a tile of class A filled
        // with objects of class B still has zero.
        if (geoClass[tile] == id) rowsPerTile[tile] += r.Int(1);
      }
    }
    for (const auto& [id, c] : geoClass) {
      if (!c) continue;
      if (!ofSet.count(*c)) {
        Fault(where + " tile " + std::to_string(id) + " has class " + std::to_string(*c) +
              ", no class of this set");
        continue;
      }
      // Roots are exempt, so an empty one may name a class. A tile no query mentioned reads as 0
      // here, and when a class table is missing its non-root tiles get this fault as well.
      if (parent[id] && !rowsPerTile[id])
        Fault(where + " tile " + std::to_string(id) + " of class " + ofSet[*c]->type +
              " holds no object");
    }
    if (!set.blocks.empty() && Table(set.blocks, where + " block")) {
      Statement b(db.Handle(), "SELECT BLKNAME, MODEL FROM " + Quoted(set.blocks));
      while (b.Step()) Blob(b.Blob(1), where + " block " + b.Text(0));
    }
    if (!set.materials.empty() && Table(set.materials, where + " material")) {
      Statement m(db.Handle(), "SELECT NAME, TECH, TEXTURES FROM " + Quoted(set.materials));
      while (m.Step()) {
        std::string name = m.Text(0);
        if (!techniques.count(Lower(m.Text(1))))
          Fault(where + " material " + name + " names the missing technique " + m.Text(1));
        // NULL means a material without textures and is accepted; a text that is no JSON array is
        // a fault.
        if (m.IsNull(2)) continue;
        nlohmann::ordered_json list;
        std::string err;
        if (!NkParseJson(m.Text(2), list, err) || !list.is_array()) {
          Fault(where + " material " + name + " TEXTURES is not a JSON array");
          continue;
        }
        for (const auto& tex : list)
          if (!tex.is_string() || !textures.count(Lower(tex.get<std::string>())))
            Fault(where + " material " + name + " names the missing texture " +
                  (tex.is_string() ? tex.get<std::string>() : std::string("(not a text)")));
      }
    }
  }

  // Lower-case names, filled by CheckTextures and read by CheckSet, which makes both comparisons
  // blind to ASCII case.
  std::set<std::string> techniques, textures;

  void CheckTextures() {
    Statement s(db.Handle(), "SELECT NAME FROM NK_TECHNIQUE");
    while (s.Step()) techniques.insert(Lower(s.Text(0)));
    std::map<std::string, std::pair<std::string, std::vector<uint8_t>>> keys;
    Statement t(db.Handle(), "SELECT NAME, IMAGENAME, IMAGE FROM NK_TEXTURE ORDER BY OBJID");
    while (t.Step()) {
      std::string name = t.Text(0), image = t.Text(1);
      textures.insert(Lower(name));
      // Dots become underscores, so the image names "a.png" and "a_png" meet in one key.
      std::string key = image;
      for (char& c : key)
        if (c == '.') c = '_';
      // The tile service's extension: after the last "_" when it stands after the first character.
      size_t u = key.rfind('_');
      // "brick.png" gives the key "brick_png" and the extension "png". "brick" has no underscore
      // and "_x" has it in first place, so both fall back to "jpg".
      std::string ext = u != std::string::npos && u > 0 ? key.substr(u + 1) : "jpg";
      // The 1 is the dot. With "png" a name of 59 bytes makes 63 and passes, one of 60 makes 64
      // and is a fault.
      if (name.size() + 1 + ext.size() >= 64)
        Fault("texture " + name + ": file name " + name + "." + ext + " is 64 bytes or longer");
      std::vector<uint8_t> bytes = t.Blob(2);
      // emplace keeps the first texture of a key, and later ones are compared with it. Sharing a
      // key is fine as long as the bytes are the same.
      auto [it, added] = keys.emplace(key, std::make_pair(name, bytes));
      if (!added && it->second.second != bytes)
        Fault("textures " + it->second.first + " and " + name + " share the image key " + key +
              " with different images");
    }
  }

  void CheckClassBlobs() {
    for (const auto& c : classes) {
      if (!IsPlainIdentifier(c.table) || !db.HasTable(c.table)) {
        // CheckSet looks at the tables of classes that belong to a set, so reporting here is
        // limited to classes without one; otherwise the same fault would be printed twice.
        if (!c.set) Table(c.table, "class " + c.type);
        continue;
      }
      std::vector<std::string> cols = db.Columns(c.table);
      for (const char* col : {"MODEL", "SIMPMODEL", "COMPMODEL"}) {
        // A class table may lack any of the three model columns. Asking for an absent one would
        // make the query fail, so it is looked up first, ignoring case.
        bool has = false;
        for (const auto& name : cols) has = has || Lower(name) == Lower(col);
        if (!has) continue;
        Statement s(db.Handle(), std::string("SELECT OBJID, ") + col + " FROM " + Quoted(c.table) +
                                     " WHERE " + col + " IS NOT NULL");
        while (s.Step())
          Blob(s.Blob(1), "class " + c.type + " object " + std::to_string(s.Int(0)) + " " + col);
      }
    }
  }
};

}  // namespace

// Returns 2 for wrong usage, 1 when there are faults and 0 otherwise. The closing message goes to
// stderr, so stdout holds nothing but faults.
int CmdCheck(const Args& a) {
  if (a.positional.size() != 1) {
    std::fprintf(stderr, "usage: nkmodeldb check DB\n");
    return 2;
  }
  Database db(a.positional[0], false);
  Checker c(db);
  {
    Statement meta(db.Handle(), "SELECT VALUE FROM NK_META WHERE KEY = 'kind'");
    // A wrong kind counts as a fault like the others and doesn't stop the run.
    if (!meta.Step() || meta.Text(0) != "model") c.Fault("NK_META kind is not 'model'");
  }
  c.ReadCatalogue();
  c.CheckTextures();
  for (const auto& set : c.sets) c.CheckSet(set);
  c.CheckClassBlobs();
  if (c.faults) return 1;
  std::fprintf(stderr, "check: %s keeps every invariant\n", a.positional[0].c_str());
  return 0;
}

}  // namespace nkmodeldb
