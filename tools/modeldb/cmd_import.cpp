// nkmodeldb import: glTF 2.0 files become objects of a new class, grouped into a quadtree of
// tiles of at most N objects, with materials, textures, attributes and one log row.
// The content is written by ModelDbBuilder into a temporary database; a new DB is that file,
// an existing one receives its rows and tables in one transaction (all or nothing).
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "attrs_csv.h"
#include "commands.h"
#include "import_gltf.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "sqlite_db.h"

namespace nkmodeldb {
namespace {

// Turns glTF files into one new class of a model database. CmdImport checks the options, loads the
// files and the attribute table, asks Inspect which numbers are free in the target, and builds the
// content with ModelDbBuilder. Split arranges the objects into a tree of Cells, each of which
// becomes a tile. A new database is written in place; for an existing one the content goes to a
// temporary file, and Merge copies it over in one transaction. Inspect has to come before
// building, since class and tile numbers are fixed there.
struct Cell {
  std::array<double, 4> box;  // W, S, E, N degrees
  int level;
  // An index into the vector of cells, not a pointer, because the vector grows while the tree is
  // built; empty for the root.
  std::optional<size_t> parent;
  std::vector<size_t> objects;  // held here (leaves only)
};

// Splits a cell while it holds more than maxObjects (by object centre), at most 16 levels.
void Split(std::vector<Cell>& cells, size_t at, const std::vector<ImportedObject>& objs,
           std::vector<size_t> members, size_t maxObjects) {
  Cell& c = cells[at];
  // The level limit ends the recursion for objects that share a centre, which no split can part.
  // Such a leaf may hold more than maxObjects.
  if (members.size() <= maxObjects || c.level >= 16) {
    c.objects = std::move(members);
    return;
  }
  // Box and level are copied because push_back below may move the vector's storage, after which c
  // would dangle.
  const std::array<double, 4> box = c.box;
  const int level = c.level;
  double mx = (box[0] + box[2]) / 2, my = (box[1] + box[3]) / 2;
  std::array<std::vector<size_t>, 4> parts;
  for (size_t i : members) {
    // Bit 0 means east and bit 1 north, and a centre on the middle line goes east or north. In a
    // box from 116 to 118 and 39 to 41, an object at 117.5, 39.5 gets q = 1, the south-east
    // quarter.
    int q = (objs[i].lon >= mx ? 1 : 0) + (objs[i].lat >= my ? 2 : 0);
    parts[static_cast<size_t>(q)].push_back(i);
  }
  for (int q = 0; q < 4; ++q) {
    // Empty quarters get no cell, so each cell below the root has at least one object in it or
    // under it.
    if (parts[static_cast<size_t>(q)].empty()) continue;
    std::array<double, 4> b = {q & 1 ? mx : box[0], q & 2 ? my : box[1], q & 1 ? box[2] : mx,
                               q & 2 ? box[3] : my};
    // The child is appended after its parent, so a parent's index is always smaller than its
    // children's. The height pass in CmdImport depends on this.
    cells.push_back(Cell{b, level + 1, at, {}});
    Split(cells, cells.size() - 1, objs, std::move(parts[static_cast<size_t>(q)]), maxObjects);
  }
}

// Writes the bounding volume as JSON: west, south, east and north turned from degrees into
// radians, then lowest and highest height unchanged. 17 significant digits are enough to read the
// same double back.
std::string Region(const std::array<double, 4>& box, double h0, double h1) {
  char buf[256];
  const double r = M_PI / 180;
  std::snprintf(buf, sizeof buf, "{\"region\":[%.17g,%.17g,%.17g,%.17g,%.17g,%.17g]}", box[0] * r,
                box[1] * r, box[2] * r, box[3] * r, h0, h1);
  return buf;
}

struct Target {  // what an existing database already holds
  bool exists = false;
  // The starting numbers serve a new database: class 1 and tiles from 1. Inspect raises them for
  // an existing one.
  int32_t classId = 1;
  bool setExists = false;
  int32_t firstTile = 1;
  std::string tileset, material;
};

// Reads what the import must not collide with. A missing file gives the defaults; a class of the
// same type, in any ASCII case, throws before anything is written.
Target Inspect(const std::string& path, const std::string& type, uint32_t setId) {
  Target t;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return t;
  t.exists = true;
  Database db(path, false);
  {
    Statement s(db.Handle(), "SELECT count(*) FROM NK_DATACLASS WHERE TYPE = ? COLLATE NOCASE");
    s.Bind(1, type);
    if (s.Step() && s.Int(0)) throw std::runtime_error("class " + type + " exists in " + path);
    // The next free number: a highest OBJID of 7 gives 8, and an empty table gives 1 through
    // coalesce.
    Statement m(db.Handle(), "SELECT coalesce(max(OBJID), 0) + 1 FROM NK_DATACLASS");
    if (m.Step()) t.classId = static_cast<int32_t>(m.Int(0));
    // The table is tested apart from the class row because Merge runs its CREATE TABLE in this
    // database.
    if (db.HasTable(nktest::ModelDbBuilder::ClassTableName(type)))
      throw std::runtime_error("table " + nktest::ModelDbBuilder::ClassTableName(type) +
                               " exists in " + path);
  }
  Statement s(db.Handle(),
              "SELECT TILESETTABLE, MATERIALTABLE FROM NK_SETOFTILESET WHERE OBJID = ?");
  s.Bind(1, int64_t{setId});
  if (s.Step()) {
    t.setExists = true;
    t.tileset = s.Text(0);
    t.material = s.Text(1);
    // Merge joins both names into SQL text and inserts into both tables, so an existing set
    // without them can't take the import.
    if (!IsPlainIdentifier(t.tileset) || !IsPlainIdentifier(t.material))
      throw std::runtime_error("set " + std::to_string(setId) +
                               " has no tileset or material table");
    Statement m(db.Handle(), "SELECT coalesce(max(OBJID), 0) + 1 FROM " + Quoted(t.tileset));
    if (m.Step()) t.firstTile = static_cast<int32_t>(m.Int(0));
  }
  return t;
}

// Copies the new class, its set (when new) and the shared rows from the temporary database.
void Merge(const std::string& path, const std::string& temp, const Target& t,
           const std::string& type) {
  // ATTACH and DETACH stand outside the transaction, as SQLite doesn't allow them within one.
  // Afterwards main is the target and imp the temporary file.
  Database db(path, true);
  Statement attach(db.Handle(), "ATTACH DATABASE ? AS imp");
  attach.Bind(1, temp);
  attach.Step();
  const std::string classTable = nktest::ModelDbBuilder::ClassTableName(type);
  std::vector<std::string> tables = {classTable};
  // A new set brings its own tables along, named by its row in imp. For an existing set they are
  // already in the target, and only the class table has to be created.
  if (!t.setExists) {
    Statement s(db.Handle(),
                "SELECT TILESETTABLE, GEOBLOCKTABLE, MATERIALTABLE FROM imp.NK_SETOFTILESET");
    while (s.Step())
      for (int i = 0; i < 3; ++i)
        if (!s.Text(i).empty()) tables.push_back(s.Text(i));
  }
  // IMMEDIATE takes the write lock at once, so a busy database is noticed before any row is
  // copied.
  db.Exec("BEGIN IMMEDIATE");
  try {
    for (const std::string& table : tables) {
      if (!IsPlainIdentifier(table))
        throw std::runtime_error("table name '" + table + "' is not plain");
      // The builder's own DDL for the table and its indexes, run against the target.
      Statement ddl(db.Handle(),
                    "SELECT sql FROM imp.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                    "ORDER BY type = 'index'");
      // type = 'index' is 0 for the table and 1 for its indexes, so the table is created first.
      // Indexes SQLite makes by itself have no sql text and are left out, as they come with the
      // table.
      ddl.Bind(1, table);
      while (ddl.Step()) db.Exec(ddl.Text(0));
      db.Exec("INSERT INTO main." + Quoted(table) + " SELECT * FROM imp." + Quoted(table));
    }
    if (t.setExists) {
      // Rows keep their OBJID. They fit beside the old ones because the tiles were numbered from
      // t.firstTile on. The set's tables must have the same names in both databases.
      db.Exec("INSERT INTO main." + Quoted(t.tileset) + " SELECT * FROM imp." + Quoted(t.tileset));
      // A material whose name is already in the set isn't copied, so new objects that use this
      // name get the stored one.
      db.Exec(
          "INSERT INTO main." + Quoted(t.material) +
          " (NAME, TECH, DEF, DEF2, TEXTURES) SELECT NAME, TECH, DEF, DEF2, TEXTURES FROM imp." +
          Quoted(t.material) + " WHERE NAME NOT IN (SELECT NAME FROM main." + Quoted(t.material) +
          ")");
    } else {
      db.Exec("INSERT INTO main.NK_SETOFTILESET SELECT * FROM imp.NK_SETOFTILESET");
    }
    db.Exec("INSERT INTO main.NK_DATACLASS SELECT * FROM imp.NK_DATACLASS");
    // Only the new class's rows are taken, leaving out any that imp lists for other tables.
    Statement cols(db.Handle(),
                   "INSERT INTO main.NK_COLUMNS SELECT * FROM imp.NK_COLUMNS WHERE TABLENAME = ?");
    cols.Bind(1, classTable);
    cols.Step();
    db.Exec("INSERT INTO main.GeoColumRegistry SELECT * FROM imp.GeoColumRegistry");
    db.Exec(
        "INSERT OR IGNORE INTO main.NK_TECHNIQUE (NAME, TECHDEF, TECHDEF2, PROGRAMDEF, GLSL_VS, "
        "GLSL_FS, HLSL_VS, HLSL_FS) SELECT NAME, TECHDEF, TECHDEF2, PROGRAMDEF, GLSL_VS, GLSL_FS, "
        "HLSL_VS, HLSL_FS FROM imp.NK_TECHNIQUE");
    // As with materials, a texture name already present keeps its stored image, and the imported
    // one is dropped.
    db.Exec(
        "INSERT INTO main.NK_TEXTURE (NAME, IMAGENAME, FORMAT, MAGFILTER, MINFILTER, WRAPS, WRAPT, "
        "IMAGE) SELECT NAME, IMAGENAME, FORMAT, MAGFILTER, MINFILTER, WRAPS, WRAPT, IMAGE FROM "
        "imp.NK_TEXTURE WHERE NAME NOT IN (SELECT NAME FROM main.NK_TEXTURE)");
    db.Exec(
        "INSERT INTO main.NK_DATAOPLOG (DATE, OPTYPE, USERNAME, \"DESC\") SELECT DATE, OPTYPE, "
        "USERNAME, \"DESC\" FROM imp.NK_DATAOPLOG");
    db.Exec("COMMIT");
  } catch (...) {
    // Undoes the created tables as well as the rows, since SQLite's DDL is part of the
    // transaction.
    db.Exec("ROLLBACK");
    throw;
  }
  db.Exec("DETACH DATABASE imp");
}

// Removes the database together with the side files SQLite may keep next to it. A stale journal or
// WAL must not meet a new file of the same name. Errors land in ec and are ignored, so missing
// files don't matter.
void RemoveDatabase(const std::string& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(file + suffix, ec);
}

}  // namespace

int CmdImport(const Args& a) {
  if (a.positional.size() < 2 || !a.Has("class")) {
    std::fprintf(stderr,
                 "usage: nkmodeldb import DB FILE... --class TYPE [--typename T] [--set ID] "
                 "[--per file|node] [--attrs CSV] [--max-objects N]\n");
    return 2;
  }
  const std::string path = a.positional[0];
  const std::string type = a.Get("class");
  for (char c : type)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '<' && c != '>' &&
        c != '-')
      throw std::invalid_argument("--class " + type +
                                  ": letters, digits, '_', '<', '>' and '-' only");
  const std::string per = a.Get("per", "file");
  if (per != "file" && per != "node") throw std::invalid_argument("--per wants file or node");
  double setNumber = a.Number("set", 1), maxNumber = a.Number("max-objects", 64);
  // floor refuses fractions, and the upper limit is the largest signed 32-bit number, which keeps
  // the cast below in range.
  if (setNumber < 1 || setNumber > 2147483647 || setNumber != std::floor(setNumber))
    throw std::invalid_argument("--set wants a positive id");
  if (maxNumber < 1 || maxNumber != std::floor(maxNumber))
    throw std::invalid_argument("--max-objects wants a count");
  const uint32_t setId = static_cast<uint32_t>(setNumber);

  // Collects from all the files, one call after another, so the checks below see the whole import
  // at once.
  ImportedFiles files;
  for (size_t i = 1; i < a.positional.size(); ++i)
    ImportGltfFile(a.positional[i], per == "node", files);
  for (const auto& w : files.warnings) std::fprintf(stderr, "import: %s\n", w.c_str());
  if (files.objects.empty()) throw std::runtime_error("no object in the files");
  // Names must be unique across the whole import, because attribute rows find their object by
  // name.
  std::set<std::string> names;
  for (const auto& o : files.objects)
    if (!names.insert(o.name).second) throw std::runtime_error("two objects are named " + o.name);
  AttributeTable attrs;
  // Read before the target is touched, so a malformed CSV ends the command with no database
  // written.
  if (a.Has("attrs")) attrs = ReadAttributeCsv(a.Get("attrs"));

  Target target = Inspect(path, type, setId);
  // With no target yet, the builder writes straight to path and there is nothing to merge.
  const std::string out = target.exists ? path + ".import.tmp" : path;
  // Clears what an interrupted run may have left, so the builder starts from nothing.
  RemoveDatabase(path + ".import.tmp");
  nktest::ModelDbBuilder db(out);
  // Merge doesn't copy the coordinate system, so an existing database keeps its own.
  db.CoordSys(1, "WGS84", 6378137.0, 298.257223563, 120, 5000000, 0, 1);
  db.DefaultTechniques();
  db.Set(setId, "IMPORT", "导入模型", 1);
  for (const ImportedTexture& t : files.textures) {
    nktest::TextureSpec spec;
    spec.name = t.name;
    spec.imageName = t.imageName;
    spec.image = t.image;
    spec.mag = t.mag;
    spec.min = t.min;
    spec.wrapS = t.wrapS;
    spec.wrapT = t.wrapT;
    db.Texture(spec);
  }
  for (const ImportedMaterial& m : files.materials) {
    // A material with a texture gets the textured texts and technique; one without is drawn from
    // its three colour values.
    nktest::MaterialTexts texts = m.texture
                                      ? nktest::TexturedMaterial(*m.texture)
                                      : nktest::ColoredMaterial(m.color[0], m.color[1], m.color[2]);
    nktest::MaterialSpec spec{
        m.name, m.texture ? "nk_textured" : "nk_colored", texts.def, texts.def2, {}};
    if (m.texture) spec.textures.push_back(*m.texture);
    db.Material(setId, spec);
  }
  std::vector<nktest::FieldSpec> fields;
  for (const CsvField& f : attrs.fields)
    fields.push_back({f.name, f.alias, f.group, f.type, f.size});
  // Without --typename the type doubles as the display name, which keeps TYPENAME filled as the
  // check command demands.
  db.Class(target.classId, type, a.Get("typename", type), setId, fields);

  // Tiles: a quadtree over the objects' centres, at most N objects per leaf.
  std::array<double, 4> all = {1e9, 1e9, -1e9, -1e9};
  for (const auto& o : files.objects) {
    // Starts from an inverted box, so the first object sets all four sides. The root box covers
    // whole extents, while the splitting looks at centres.
    all[0] = std::min(all[0], o.extent[0]);
    all[1] = std::min(all[1], o.extent[1]);
    all[2] = std::max(all[2], o.extent[2]);
    all[3] = std::max(all[3], o.extent[3]);
  }
  std::vector<Cell> cells = {Cell{all, 0, std::nullopt, {}}};
  std::vector<size_t> everyone(files.objects.size());
  for (size_t i = 0; i < everyone.size(); ++i) everyone[i] = i;
  Split(cells, 0, files.objects, everyone, static_cast<size_t>(maxNumber));
  std::vector<std::pair<double, double>> heights(cells.size(), {1e300, -1e300});
  // Runs from the last cell to the first. Children stand after their parent, so a cell's heights
  // are complete before they are folded into the parent's, and one pass carries them up to the
  // root.
  for (size_t c = cells.size(); c-- > 0;) {
    for (size_t i : cells[c].objects) {
      heights[c].first = std::min(heights[c].first, files.objects[i].extent[4]);
      heights[c].second = std::max(heights[c].second, files.objects[i].extent[5]);
    }
    if (cells[c].parent) {
      auto& p = heights[*cells[c].parent];
      p.first = std::min(p.first, heights[c].first);
      p.second = std::max(p.second, heights[c].second);
    }
  }
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  // Each object ends up in exactly one leaf, so each -1 is replaced in the loop below.
  std::vector<int32_t> objectTile(files.objects.size(), -1);
  for (size_t c = 0; c < cells.size(); ++c) {
    nktest::TileSpec tile;
    // Cell indexes are shifted by the first free number: with firstTile 8, cell 0 becomes tile 8
    // and cell 3 tile 11. Parents get the same shift, so links stay within the import.
    tile.id = target.firstTile + static_cast<int32_t>(c);
    if (cells[c].parent) tile.parent = target.firstTile + static_cast<int32_t>(*cells[c].parent);
    // Leaves and the root name the class; inner tiles below the root don't, because they hold no
    // objects and the check command reports a non-root tile whose class has none there.
    if (!cells[c].parent || !cells[c].objects.empty()) tile.geoClass = target.classId;
    // Each level divides by 4: 500 for the root, then 125, then 31.25.
    tile.geometricError = 500.0 / std::pow(4.0, cells[c].level);
    tile.bv = Region(cells[c].box, heights[c].first, heights[c].second);
    tile.add = true;
    tile.lastUpdate = now;
    tile.centerLbh = {(cells[c].box[0] + cells[c].box[2]) / 2,
                      (cells[c].box[1] + cells[c].box[3]) / 2, 0};
    db.Tile(setId, tile);
    for (size_t i : cells[c].objects) objectTile[i] = tile.id;
  }
  for (size_t i = 0; i < files.objects.size(); ++i) {
    ImportedObject& o = files.objects[i];
    nktest::ObjectSpec spec;
    // Numbers start at 1 even in an existing database, as the class table is new there too.
    spec.id = static_cast<int32_t>(i + 1);
    spec.name = o.name;
    spec.tile = objectTile[i];
    spec.extent = o.extent;
    // The blob is moved out to spare a copy, so o.blob must not be read after this. The name is
    // copied because it is still needed.
    spec.model = std::move(o.blob);
    // An object without a CSV row simply gets no attributes, and a row that matches no object is
    // ignored.
    auto row = attrs.rows.find(o.name);
    if (row != attrs.rows.end())
      for (size_t f = 0; f < attrs.fields.size(); ++f)
        std::visit([&](const auto& v) { spec.attrs[attrs.fields[f].name] = v; }, row->second[f]);
    db.Object(target.classId, std::move(spec));
  }
  db.Log(static_cast<int32_t>(now),
         "import " + std::to_string(files.objects.size()) + " objects of " + type);
  db.Write();
  // The temporary file goes away on both paths. After a failed merge the exception is passed on.
  if (target.exists) {
    try {
      Merge(path, out, target, type);
    } catch (...) {
      RemoveDatabase(out);
      throw;
    }
    RemoveDatabase(out);
  }
  // The count takes in inner tiles and the root, not just the leaves that hold objects.
  std::fprintf(stderr, "import: %zu objects in %zu tiles\n", files.objects.size(), cells.size());
  return 0;
}

}  // namespace nkmodeldb
