// nkmodeldb dump-model: one stored model written as a plain glTF 2.0 binary for gltf-validator
// and viewers (the object model's SaveToGLTF2 with the material names made into materials).
#include <cstdio>
#include <fstream>

#include "commands.h"
#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "sqlite_db.h"

namespace nkmodeldb {

// Copies one stored model out of a class table into a .glb file. The class name leads to its table
// through NK_DATACLASS, the object's blob is decoded into a CNkGeoModel, and ValidatorGlbOf turns
// that into the bytes to write. Wrong usage returns 2, while later failures throw. The column is
// limited to three fixed names because it is joined into the SQL text.
int CmdDumpModel(const Args& a) {
  std::string column = a.Get("column", "MODEL");
  if (a.positional.size() != 1 || !a.Has("class") || !a.Has("obj") || !a.Has("o") ||
      (column != "MODEL" && column != "SIMPMODEL" && column != "COMPMODEL")) {
    std::fprintf(stderr,
                 "usage: nkmodeldb dump-model DB --class TYPE --obj ID "
                 "[--column MODEL|SIMPMODEL|COMPMODEL] -o OUT.glb\n");
    return 2;
  }
  Database db(a.positional[0], false);
  Statement c(db.Handle(), "SELECT TABLENAME FROM NK_DATACLASS WHERE TYPE = ? COLLATE NOCASE");
  c.Bind(1, a.Get("class"));
  if (!c.Step()) throw std::runtime_error("no class " + a.Get("class"));
  std::string table = c.Text(0);
  if (!IsPlainIdentifier(table))
    throw std::runtime_error("class table name '" + table + "' is not plain");
  Statement s(db.Handle(), "SELECT " + column + " FROM " + Quoted(table) + " WHERE OBJID = ?");
  s.Bind(1, static_cast<int64_t>(a.Number("obj", 0)));
  // A missing object and a NULL column end in the same message.
  if (!s.Step() || s.IsNull(0))
    throw std::runtime_error("object " + a.Get("obj") + " of " + a.Get("class") + " has no " +
                             column);
  std::vector<uint8_t> blob = s.Blob(0);
  CNkObject* err = new CNkObject();
  CNkGeoModel* model = CNkGeoModel::FromBlob(blob.data(), blob.size(), err);
  // The message is copied out before err is released, as it is needed for the exception below.
  std::string why = CNkString(err->GetErrorMsg()).ToUtf8();
  err->Release();
  if (!model) throw std::runtime_error(why);
  std::vector<uint8_t> glb;
  // The model is released by hand, so an exception from the conversion has to pass through here or
  // the model would leak.
  try {
    glb = nktest::ValidatorGlbOf(model);
  } catch (...) {
    model->Release();
    throw;
  }
  model->Release();
  std::string out = a.Get("o");
  // The bytes go to a neighbouring file that is renamed at the end, so OUT.glb never shows a
  // half-written model. The block closes the stream before the rename.
  std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
    if (!f) throw std::runtime_error("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot rename " + tmp + " to " + out);
  }
  return 0;
}

}  // namespace nkmodeldb
