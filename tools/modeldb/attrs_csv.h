// The attribute file of nkmodeldb import: CSV (RFC 4180 quoting), a header row whose first
// column is the object name and whose other columns are field:type[:size[:alias[:group]]]
// (type 2 integer, 3 real, 4 text, 5 date-time), then one row per object.
#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace nkmodeldb {

struct CsvField {
  std::string name, alias, group;
  int type = 4;
  int size = 0;
};

using CsvValue = std::variant<std::monostate, int64_t, double, std::string>;

struct AttributeTable {
  std::vector<CsvField> fields;
  std::map<std::string, std::vector<CsvValue>> rows;  // by object name, one value per field
};

// Throws with the line number when the file is malformed.
AttributeTable ReadAttributeCsv(const std::string& path);

}  // namespace nkmodeldb
