// ModelDbBuilder: a model database written table by table with plain SQLite.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "model_db_schema.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkJson.h"
#include "sqlite_writer.h"

namespace nktest {

// Holds the rows in call order until Write() turns them into tables. References between them, such
// as a tile's set or an object's class, are plain ids and are resolved only then, so the builder
// calls may come in any order.
struct ModelDbBuilder::Data {
  struct Cs {
    uint32_t id;
    std::string name;
    double a, invF, cm, fe, fn, k;
  };
  struct Set {
    uint32_t id;
    std::string type, typeName;
    std::optional<uint32_t> coordSys;
    std::string prefix;
  };
  struct Tiled {
    uint32_t setId;
    TileSpec tile;
  };
  struct Blk {
    uint32_t setId;
    int32_t id;
    std::string name;
    std::vector<uint8_t> model;
  };
  struct Mat {
    uint32_t setId;
    MaterialSpec m;
  };
  struct Cls {
    int32_t id;
    std::string type, typeName;
    std::optional<uint32_t> setId;
    std::vector<FieldSpec> fields;
    std::optional<int32_t> owner, objRef, modelRef;
  };
  struct Obj {
    int32_t classId;
    ObjectSpec o;
  };
  struct LogRow {
    int32_t date;
    std::string desc, type;
  };
  std::vector<Cs> coordSys;
  std::vector<Set> sets;
  std::vector<Tiled> tiles;
  std::vector<Blk> blocks;
  std::vector<Mat> materials;
  std::vector<TechniqueSpec> techniques;
  std::vector<TextureSpec> textures;
  std::vector<Cls> classes;
  std::vector<Obj> objects;
  std::vector<LogRow> logs;
  std::vector<std::string> sql;
  bool ktxColumn = true;

  // Throws during Write() if a tile, block or material names a set that was not added. With a
  // duplicate id the first entry wins.
  const Set& SetOf(uint32_t id) const {
    for (const auto& s : sets)
      if (s.id == id) return s;
    throw std::runtime_error("ModelDbBuilder: no set " + std::to_string(id));
  }
  const Cls& ClassOf(int32_t id) const {
    for (const auto& c : classes)
      if (c.id == id) return c;
    throw std::runtime_error("ModelDbBuilder: no class " + std::to_string(id));
  }
};

namespace {

using detail::Db;
using detail::Stmt;

// Agrees with the codes in kSystemColumns for 2, 3, 4 and 6. Code 1, which OBJID uses there, would
// become TEXT here, but the system columns bring their own SQL and do not pass through this
// function.
const char* SqlType(int fieldType) {
  switch (fieldType) {
    case 2:
    case 5:
      return "INTEGER";
    case 3:
      return "REAL";
    case 6:
      return "BLOB";
    default:
      return "TEXT";
  }
}

// The fifteen system columns of a class table with their catalogue type and length.
struct SystemColumn {
  const char* name;
  const char* sql;
  int type, size;
};
// Write() uses this table twice, for the CREATE TABLE text and for the NK_COLUMNS rows. The object
// insert names the same fifteen columns by hand, so a change here has to be repeated there.
constexpr SystemColumn kSystemColumns[] = {
    {"OBJID", "INTEGER PRIMARY KEY CHECK (OBJID BETWEEN 0 AND 2147483647)", 1, 0},
    {"NAME", "TEXT", 4, 64},
    {"OWNER", "TEXT", 4, 256},
    {"TILE", "INTEGER", 2, 0},
    {"EXTENTW", "REAL", 3, 0},
    {"EXTENTS", "REAL", 3, 0},
    {"EXTENTE", "REAL", 3, 0},
    {"EXTENTN", "REAL", 3, 0},
    {"EXTENTMINH", "REAL", 3, 0},
    {"EXTENTMAXH", "REAL", 3, 0},
    {"MODEL", "BLOB", 6, 0},
    {"SIMPMODEL", "BLOB", 6, 0},
    {"COMPMODEL", "BLOB", 6, 0},
    {"REFMODELNAME", "TEXT", 4, 256},
    {"REFMODELCLASS", "TEXT", 4, 256},
};

std::string JsonArray(const std::vector<std::string>& items) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const auto& s : items) a.push_back(s);
  std::string out;
  NkWriteJson(a, out);
  return out;
}

// Whatever the variant holds besides the four types tested here is bound as NULL.
void BindValue(Stmt& st, int i, const Value& v) {
  if (std::holds_alternative<int64_t>(v))
    st.Int(i, std::get<int64_t>(v));
  else if (std::holds_alternative<double>(v))
    st.Real(i, std::get<double>(v));
  else if (std::holds_alternative<std::string>(v))
    st.Text(i, std::get<std::string>(v));
  else if (std::holds_alternative<std::vector<uint8_t>>(v))
    st.Blob(i, std::get<std::vector<uint8_t>>(v));
  else
    st.Null(i);
}

}  // namespace

// The result goes into SQL without quotes, so characters outside ASCII letters, digits and the
// underscore are replaced: "Road-1" becomes C_Road_1. The loop works on bytes, so a two-byte UTF-8
// letter becomes two underscores. Types that differ only in replaced characters get the same table
// name and clash in CREATE TABLE.
std::string ModelDbBuilder::ClassTableName(const std::string& type) {
  std::string name = "C_";
  for (char c : type)
    name.push_back((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_'
                       ? c
                       : '_');
  return name;
}

// Only remembers the path; nothing touches the disk until Write().
ModelDbBuilder::ModelDbBuilder(std::filesystem::path file)
    : m_file(std::move(file)), m_data(std::make_shared<Data>()) {}

ModelDbBuilder& ModelDbBuilder::CoordSys(uint32_t id, std::string name, double a, double invF,
                                         double cm, double fe, double fn, double k) {
  m_data->coordSys.push_back({id, std::move(name), a, invF, cm, fe, fn, k});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Set(uint32_t id, std::string type, std::string typeName,
                                    std::optional<uint32_t> coordSys, std::string tablePrefix) {
  // Set 7 without a prefix gets the tables S7_TILESET, S7_BLOCK and S7_MATERIAL. The prefix is
  // pasted into the SQL unquoted, so one given by the caller must form a plain identifier.
  if (tablePrefix.empty()) tablePrefix = "S" + std::to_string(id) + "_";
  m_data->sets.push_back(
      {id, std::move(type), std::move(typeName), coordSys, std::move(tablePrefix)});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Tile(uint32_t setId, TileSpec tile) {
  m_data->tiles.push_back({setId, std::move(tile)});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Block(uint32_t setId, int32_t id, std::string name,
                                      std::vector<uint8_t> model) {
  m_data->blocks.push_back({setId, id, std::move(name), std::move(model)});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Material(uint32_t setId, MaterialSpec material) {
  m_data->materials.push_back({setId, std::move(material)});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Technique(TechniqueSpec technique) {
  m_data->techniques.push_back(std::move(technique));
  return *this;
}

ModelDbBuilder& ModelDbBuilder::DefaultTechniques() {
  // The texts are appended to those already added. The two empty strings at the end stand for
  // columns without a text, and Write() stores them as NULL.
  for (const auto& t : nktest::DefaultTechniqueTexts())
    m_data->techniques.push_back(
        {t.name, t.techDef, t.techDef2, t.programDef, t.glslVs, t.glslFs, "", ""});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Texture(TextureSpec texture) {
  m_data->textures.push_back(std::move(texture));
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Class(int32_t id, std::string type, std::string typeName,
                                      std::optional<uint32_t> setId, std::vector<FieldSpec> fields,
                                      std::optional<int32_t> owner, std::optional<int32_t> objRef,
                                      std::optional<int32_t> modelRef) {
  m_data->classes.push_back({id, std::move(type), std::move(typeName), setId, std::move(fields),
                             owner, objRef, modelRef});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Object(int32_t classId, ObjectSpec object) {
  m_data->objects.push_back({classId, std::move(object)});
  return *this;
}

ModelDbBuilder& ModelDbBuilder::Log(int32_t date, std::string desc, std::string type) {
  m_data->logs.push_back({date, std::move(desc), std::move(type)});
  return *this;
}

// Applies to the whole database, whenever it is called: the texture table is created without the
// column, and any ktx2 data in the textures is not written.
ModelDbBuilder& ModelDbBuilder::WithoutKtxColumn() {
  m_data->ktxColumn = false;
  return *this;
}

// The statements run in call order after all rows are in, so they can change or delete what the
// builder wrote. They run inside the open transaction, which Write() commits afterwards, so they
// must not end it themselves.
ModelDbBuilder& ModelDbBuilder::Sql(std::string statement) {
  m_data->sql.push_back(std::move(statement));
  return *this;
}

// Builds the database under a temporary name and moves it to the target as the last step, so an
// exception on the way leaves an existing target file as it was. The collected rows are only read,
// so a second call writes them again.
void ModelDbBuilder::Write() {
  const Data& d = *m_data;
  // A bare file name has an empty parent path, and there is no directory to create for it.
  if (!m_file.parent_path().empty()) std::filesystem::create_directories(m_file.parent_path());
  const std::string temp = detail::TempNameFor(m_file.string());
  // Clears a leftover with the same name, since the CREATE TABLE statements need an empty
  // database. A missing file is not an error here.
  std::filesystem::remove(temp);
  {
    // The enclosing braces end the life of db before ReplaceFile is called. The statements are
    // declared after it, so they are destroyed first.
    Db db(temp);
    // One transaction spans all the inserts, which spares SQLite a separate commit for each row.
    db.Exec("PRAGMA application_id = 1313558852; PRAGMA user_version = 1; BEGIN");
    db.Exec(detail::kModelSchema);
    db.Exec(detail::TextureTableSql(d.ktxColumn));
    {
      Stmt st(db.get(), "INSERT INTO NK_META (KEY, VALUE) VALUES (?1, ?2)");
      // The first pair is spelled out to fix the element type for the ones after it. The creation
      // time is a constant, so equal input gives equal rows whenever the test runs.
      for (auto [k, v] : {std::pair{"kind", "model"},
                          {"schema", "1"},
                          {"generator", "nktest"},
                          {"created", "2024-01-01 00:00:00"}})
        st.Text(1, k).Text(2, v).Run();
    }
    {
      Stmt st(db.get(),
              "INSERT INTO NK_COORDSYS (OBJID, NAME, SEMIMAJOR, INVFLATTENING, CENTRALMERIDIAN, "
              "FALSEEASTING, "
              "FALSENORTHING, SCALEFACTOR) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      for (const auto& c : d.coordSys)
        st.Int(1, c.id)
            .Text(2, c.name)
            .Real(3, c.a)
            .Real(4, c.invF)
            .Real(5, c.cm)
            .Real(6, c.fe)
            .Real(7, c.fn)
            .Real(8, c.k)
            .Run();
    }
    // Creates the set's three tables and records their names in the catalogue. This has to precede
    // the tile, block and material loops, whose inserts go into these tables.
    for (const auto& s : d.sets) {
      db.Exec(
          detail::SetTablesSql(s.prefix + "TILESET", s.prefix + "BLOCK", s.prefix + "MATERIAL"));
      Stmt st(db.get(),
              "INSERT INTO NK_SETOFTILESET (OBJID, TYPE, TYPENAME, TILESETTABLE, GEOBLOCKTABLE, "
              "MATERIALTABLE, "
              "COORDSYS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      st.Int(1, s.id)
          .Text(2, s.type)
          .Text(3, s.typeName)
          .Text(4, s.prefix + "TILESET")
          .Text(5, s.prefix + "BLOCK")
          .Text(6, s.prefix + "MATERIAL")
          .OptInt(7, s.coordSys ? std::optional<int64_t>(*s.coordSys) : std::nullopt)
          .Run();
    }
    for (const auto& t : d.tiles) {
      const TileSpec& x = t.tile;
      // SQL cannot take a table name as a parameter, so the statement is prepared anew for each
      // tile with its set's prefix in the text.
      Stmt st(
          db.get(),
          "INSERT INTO " + d.SetOf(t.setId).prefix +
              "TILESET (OBJID, PARENT, GEOCLASS, LastUpdateTime, GEOMETRICERROR, BV, CONTENTBV, "
              "ADDMODE, SIMPLIFIED, INSTANCED, CENTERLON, CENTERLAT, CENTERH) VALUES "
              "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
      st.Int(1, x.id)
          .OptInt(2, x.parent ? std::optional<int64_t>(*x.parent) : std::nullopt)
          .OptInt(3, x.geoClass ? std::optional<int64_t>(*x.geoClass) : std::nullopt)
          .Int(4, x.lastUpdate)
          .Real(5, x.geometricError)
          .Text(6, x.bv)
          .OptText(7, x.contentBv)
          .Int(8, x.add)
          .Int(9, x.simplified)
          .Int(10, x.instanced)
          .Real(11, x.centerLbh.x)
          .Real(12, x.centerLbh.y)
          .Real(13, x.centerLbh.z)
          .Run();
    }
    for (const auto& b : d.blocks) {
      Stmt st(db.get(), "INSERT INTO " + d.SetOf(b.setId).prefix +
                            "BLOCK (OBJID, BLKNAME, MODEL) VALUES (?1, ?2, ?3)");
      st.Int(1, b.id).Text(2, b.name).Blob(3, b.model).Run();
    }
    for (const auto& m : d.materials) {
      Stmt st(db.get(),
              "INSERT INTO " + d.SetOf(m.setId).prefix +
                  "MATERIAL (NAME, TECH, DEF, DEF2, TEXTURES) VALUES (?1, ?2, ?3, ?4, ?5)");
      st.Text(1, m.m.name).Text(2, m.m.tech).Text(3, m.m.def);
      // Empty text is stored as NULL and not as an empty string, so a query with IS NULL finds the
      // materials without a second definition. The texture list is treated the same way.
      if (m.m.def2.empty())
        st.Null(4);
      else
        st.Text(4, m.m.def2);
      if (m.m.textures.empty())
        st.Null(5);
      else
        st.Text(5, JsonArray(m.m.textures));
      st.Run();
    }
    {
      Stmt st(db.get(),
              "INSERT INTO NK_TECHNIQUE (NAME, TECHDEF, TECHDEF2, PROGRAMDEF, GLSL_VS, GLSL_FS, "
              "HLSL_VS, HLSL_FS) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      for (const auto& t : d.techniques) {
        st.Text(1, t.name);
        // The order must match the column list above: entry i goes to parameter i + 2, since the
        // name takes the first.
        const std::string* cols[] = {&t.techDef, &t.techDef2, &t.programDef, &t.glslVs,
                                     &t.glslFs,  &t.hlslVs,   &t.hlslFs};
        // SQLite keeps bindings when a statement is run again, so an empty text has to be bound as
        // NULL explicitly or the row would inherit the value of the technique before it.
        for (int i = 0; i < 7; ++i) {
          if (cols[i]->empty())
            st.Null(i + 2);
          else
            st.Text(i + 2, *cols[i]);
        }
        st.Run();
      }
    }
    for (const auto& t : d.textures) {
      Stmt st(db.get(),
              std::string(
                  "INSERT INTO NK_TEXTURE (NAME, IMAGENAME, FORMAT, MAGFILTER, MINFILTER, WRAPS, "
                  "WRAPT, IMAGE") +
                  (d.ktxColumn ? ", KTXIMAGE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                               : ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
      st.Text(1, t.name)
          .Text(2, t.imageName)
          .Int(3, t.format)
          .Int(4, t.mag)
          .Int(5, t.min)
          .Int(6, t.wrapS)
          .Int(7, t.wrapT)
          .Blob(8, t.image);
      // The ninth parameter exists only in the longer form of the statement.
      if (d.ktxColumn) st.OptBlob(9, t.ktx2);
      st.Run();
    }
    for (const auto& c : d.classes) {
      const std::string table = ClassTableName(c.type);
      std::string ddl = "CREATE TABLE " + table + " (";
      // Each column adds a trailing comma and space, and the resize below cuts off the last pair.
      // The system columns keep the list from being empty, so there are two characters to remove.
      for (const auto& sc : kSystemColumns) ddl += std::string(sc.name) + " " + sc.sql + ", ";
      // The quotes let a field use an SQL keyword as its name. The object insert quotes its
      // attribute names in the same way.
      for (const auto& f : c.fields) ddl += "\"" + f.name + "\" " + SqlType(f.type) + ", ";
      ddl.resize(ddl.size() - 2);
      ddl += ");\nCREATE INDEX " + table + "_TILE ON " + table + " (TILE);\nCREATE INDEX " + table +
             "_NAME ON " + table + " (NAME);";
      db.Exec(ddl);
      Stmt cls(db.get(),
               "INSERT INTO NK_DATACLASS (OBJID, TYPE, TYPENAME, TABLENAME, SOTID, OWNER, OBJREF, "
               "MODELREF) VALUES "
               "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      // Widens the optional ids, signed or unsigned, to the one type that OptInt takes and keeps
      // an absent value absent.
      auto opt = [](const auto& v) { return v ? std::optional<int64_t>(*v) : std::nullopt; };
      cls.Int(1, c.id).Text(2, c.type);
      if (c.typeName.empty())
        cls.Null(3);
      else
        cls.Text(3, c.typeName);
      cls.Text(4, table)
          .OptInt(5, opt(c.setId))
          .OptInt(6, opt(c.owner))
          .OptInt(7, opt(c.objRef))
          .OptInt(8, opt(c.modelRef))
          .Run();
      // Shared by the system columns and the class's own fields, which differ in the last value: 1
      // for system, 0 for the rest.
      Stmt col(db.get(),
               "INSERT INTO NK_COLUMNS (TABLENAME, FIELDNAME, TYPE, SIZE, ISSYSTEM) VALUES (?1, "
               "?2, ?3, ?4, ?5)");
      for (const auto& sc : kSystemColumns)
        col.Text(1, table).Text(2, sc.name).Int(3, sc.type).Int(4, sc.size).Int(5, 1).Run();
      Stmt reg(db.get(),
               "INSERT INTO GeoColumRegistry (GEOCLASS, FIELDNAME, ALIASNAME, TYPE, SIZE, "
               "ENABLEEDIT, ENABLENULL, "
               "\"GROUP\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      for (const auto& f : c.fields) {
        col.Text(1, table).Text(2, f.name).Int(3, f.type).Int(4, f.size).Int(5, 0).Run();
        // A field that is not registered still has its column and its NK_COLUMNS row; it is only
        // missing from GeoColumRegistry.
        if (!f.registered) continue;
        reg.Int(1, c.id).Text(2, f.name);
        // The statement is reused for the next field, so the NULL must be bound explicitly here
        // and for the group below, or an earlier text would remain.
        if (f.alias.empty())
          reg.Null(3);
        else
          reg.Text(3, f.alias);
        reg.Int(4, f.type).Int(5, f.size).Int(6, f.edit).Int(7, f.nullable);
        if (f.group.empty())
          reg.Null(8);
        else
          reg.Text(8, f.group);
        reg.Run();
      }
    }
    // All class tables exist by now, so the objects could be added before their classes. Each
    // object gets its own statement, because the column list depends on the attributes it carries.
    for (const auto& ob : d.objects) {
      const Data::Cls& c = d.ClassOf(ob.classId);
      const ObjectSpec& o = ob.o;
      std::string names =
          "OBJID, NAME, OWNER, TILE, EXTENTW, EXTENTS, EXTENTE, EXTENTN, EXTENTMINH, EXTENTMAXH, "
          "MODEL, SIMPMODEL, COMPMODEL, REFMODELNAME, REFMODELCLASS";
      std::string marks = "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15";
      int n = 15;
      for (const auto& [k, v] : o.attrs) {
        names += ", \"" + k + "\"";
        // The fifteen fixed columns come first, so two attributes get ?16 and ?17. Fields of the
        // class that the object does not mention are not in the list and become NULL.
        marks += ", ?" + std::to_string(++n);
      }
      Stmt st(db.get(),
              "INSERT INTO " + ClassTableName(c.type) + " (" + names + ") VALUES (" + marks + ")");
      st.Int(1, o.id);
      if (o.name.empty())
        st.Null(2);
      else
        st.Text(2, o.name);
      if (o.owner.empty())
        st.Null(3);
      else
        st.Text(3, o.owner);
      // A negative number stands for no tile; 0 is stored as an ordinary id.
      if (o.tile < 0)
        st.Null(4);
      else
        st.Int(4, o.tile);
      // The six extent values go to parameters 5 to 10 in the order west, south, east, north,
      // lowest and highest height. They are written together or are all NULL.
      for (int i = 0; i < 6; ++i) {
        if (o.extent)
          st.Real(5 + i, (*o.extent)[static_cast<size_t>(i)]);
        else
          st.Null(5 + i);
      }
      st.OptBlob(11, o.model).OptBlob(12, o.simplified).OptBlob(13, o.compiled);
      st.OptText(14, o.refModelName).OptText(15, o.refModelClass);
      int i = 15;
      // Runs through the attributes in the same order as the loop that built the names, so each
      // value meets its own column; counting from 15 again gives 16 for the first.
      for (const auto& [k, v] : o.attrs) BindValue(st, ++i, v);
      st.Run();
    }
    {
      Stmt st(
          db.get(),
          "INSERT INTO NK_DATAOPLOG (DATE, OPTYPE, USERNAME, \"DESC\") VALUES (?1, ?2, '', ?3)");
      // The type is bound before the description here, the reverse of their order in LogRow. The
      // user name is an empty string for each row.
      for (const auto& l : d.logs) st.Int(1, l.date).Text(2, l.type).Text(3, l.desc).Run();
    }
    for (const auto& s : d.sql) db.Exec(s);
    db.Exec("COMMIT; PRAGMA journal_mode = WAL");
  }
  // Reached only if everything above succeeded.
  detail::ReplaceFile(temp, m_file.string());
}

}  // namespace nktest
