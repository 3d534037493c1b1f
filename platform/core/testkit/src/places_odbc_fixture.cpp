// PlacesOdbcFixture: the places table written with the test kit's SQLite writer.
#include "nkcore/testkit/PlacesOdbcFixture.h"

#include <optional>

#include "sqlite_writer.h"

namespace nktest {
namespace {

// Builds the SQLite file behind the places fixture and the connection strings that reach it
// through an ODBC driver. The constructor deletes a file left at that path, then writes six rows
// that mix missing names, longitudes held as text, null numbers and XY strings with one to four
// parts. Row holds one such record, and an empty optional becomes NULL. AddGeneratedRows appends
// to the same file, so it relies on the table the constructor made.
struct Row {
  std::optional<std::string> name;
  std::optional<std::string> lonText;
  std::optional<double> lon, lat, z;
  std::string xy;
  std::optional<double> px, py;
};

}  // namespace

PlacesOdbcFixture::PlacesOdbcFixture(const std::filesystem::path& folder,
                                     const std::string& fileName)
    : m_file(folder / fileName) {
  std::filesystem::remove(m_file);
  detail::Db db(m_file.string());
  // LON, LAT and Z have no declared type, so SQLite keeps each value as it was bound: "114.41"
  // stays text while 120.14 stays a real.
  db.Exec("CREATE TABLE places(NAME TEXT, LON, LAT, Z, XY TEXT, PX REAL, PY REAL)");
  const Row rows[] = {
      {"西湖", {}, 120.14, 30.25, 12.5, "120.14,30.25", 512345.678, 3345678.9},
      {"东湖公园", "114.41", {}, 30.55, {}, "114.41,30.55,21", {}, {}},
      {"O'Brien's Lake", {}, 100.5, 20.25, 3, "100.5,20.25", {}, {}},
      {{}, {}, 1, 2, 3, "1,2", {}, {}},
      {"湖滨 no comma", {}, {}, 31.5, {}, "12.5", {}, {}},
      {"太湖", {}, 120.2, 31.2, 4, "1,2,3,4", {}, {}},
  };
  detail::Stmt insert(db.get(), "INSERT INTO places VALUES(?,?,?,?,?,?,?)");
  for (const Row& r : rows) {
    insert.OptText(1, r.name);
    if (r.lonText)
      insert.Text(2, *r.lonText);
    else if (r.lon)
      insert.Real(2, *r.lon);
    else
      insert.Null(2);
    r.lat ? insert.Real(3, *r.lat) : insert.Null(3);
    r.z ? insert.Real(4, *r.z) : insert.Null(4);
    insert.Text(5, r.xy);
    r.px ? insert.Real(6, *r.px) : insert.Null(6);
    r.py ? insert.Real(7, *r.py) : insert.Null(7);
    insert.Run();
  }
}

std::string PlacesOdbcFixture::DriverPath() {
  return NK_SQLITE_ODBC_DRIVER;
}

std::string PlacesOdbcFixture::ConnectionString() const {
  return "DRIVER=" + DriverPath() + ";Database=" + m_file.string();
}

std::string PlacesOdbcFixture::WorkingDirConnectionString() const {
  return "DRIVER=" + DriverPath() + ";Database=<workingDir>\\" + m_file.filename().string();
}

void PlacesOdbcFixture::AddGeneratedRows(int count) const {
  detail::Db db(m_file.string());
  db.Exec("BEGIN");
  detail::Stmt insert(db.get(), "INSERT INTO places(NAME,LON,LAT,Z,XY) VALUES(?,?,?,?,?)");
  for (int i = 0; i < count; ++i) {
    // Integer division starts a new latitude step every 3000 rows: row 3001 gets lon 100.01, lat
    // 20.01 and Z 1.
    const double lon = 100.0 + (i % 3000) * 0.01, lat = 20.0 + (i / 3000) * 0.01;
    insert.Text(1, "P" + std::to_string(i)).Real(2, lon).Real(3, lat).Real(4, i % 50);
    insert.Text(5, std::to_string(lon) + "," + std::to_string(lat)).Run();
  }
  db.Exec("COMMIT");
}

}  // namespace nktest
