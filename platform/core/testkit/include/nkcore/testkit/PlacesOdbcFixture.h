// A places database for the database place source and the connection module: a SQLite file
// written with SQLite's own API, reached through Debian's SQLite ODBC driver by file path (no
// odbcinst.ini entry or DSN needed).
//
// Table "places" (NAME TEXT, LON, LAT, Z, XY TEXT, PX REAL, PY REAL), rows in this order:
//   "西湖"            120.14, 30.25, 12.5   XY "120.14,30.25"     PX 512345.678 PY 3345678.9
//   "东湖公园"        "114.41" (text), 30.55, NULL  XY "114.41,30.55,21"
//   "O'Brien's Lake"  100.5, 20.25, 3       XY "100.5,20.25"
//   NULL              1, 2, 3               XY "1,2"
//   "湖滨 no comma"   NULL, 31.5, NULL      XY "12.5"
//   "太湖"            120.2, 31.2, 4        XY "1,2,3,4"
#pragma once
#include <filesystem>
#include <string>

namespace nktest {

class PlacesOdbcFixture {
 public:
  // Writes folder / fileName.
  explicit PlacesOdbcFixture(const std::filesystem::path& folder,
                             const std::string& fileName = "places.db");
  // The SQLite ODBC driver's file, found when the build was configured.
  static std::string DriverPath();
  const std::filesystem::path& File() const { return m_file; }
  // "DRIVER=<driver file>;Database=<file>"
  std::string ConnectionString() const;
  // "DRIVER=<driver file>;Database=<workingDir>\<file name>", as a depot's configuration names
  // a database beside it.
  std::string WorkingDirConnectionString() const;
  // Adds `count` rows "P<i>" with LON/LAT/Z and XY (for the benchmarks).
  void AddGeneratedRows(int count) const;

 private:
  std::filesystem::path m_file;
};

}  // namespace nktest
