// Reading the attribute CSV of nkmodeldb import.
#include "attrs_csv.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nkmodeldb {
namespace {

// One record; false at the end of the text. Quoted fields may hold commas, quotes and newlines.
bool Record(std::istream& in, std::vector<std::string>& out, int& line) {
  out.clear();
  std::string field;
  // quoted tells whether commas and newlines are data; any tells an empty line, which is a record
  // with one empty field, from the end of the text.
  bool quoted = false, any = false;
  char c;
  while (in.get(c)) {
    any = true;
    if (quoted) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one: "a""b" in the file gives a"b. A single one
        // ends the quoted part.
        if (in.peek() == '"') {
          in.get(c);
          field += '"';
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(field);
      field.clear();
    } else if (c == '\n') {
      ++line;
      break;
    } else if (c != '\r') {
      field += c;
    }
  }
  // Reaching the end of the text inside quotes would otherwise swallow the remaining rows into one
  // field without notice.
  if (quoted) throw std::runtime_error("line " + std::to_string(line) + ": quote not closed");
  if (!any) return false;
  out.push_back(field);
  return true;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields nothing after a last separator, so the empty part is added by hand: "a:" gives
  // "a" and "". An empty text gives no parts.
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

bool PlainFieldName(const std::string& n) {
  if (n.empty() || n.size() > 64 || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Turns one cell into the variant member that fits the field's type: int64_t for 2 and 5, double
// for 3, text for the rest. An empty cell becomes monostate for any type, so "no value" stays
// distinct from 0 and from text.
CsvValue Parse(const CsvField& f, const std::string& text, int line) {
  if (text.empty()) return std::monostate{};
  auto fail = [&] {
    return std::runtime_error("line " + std::to_string(line) + ": '" + text + "' is no value of " +
                              f.name);
  };
  char* end = nullptr;
  switch (f.type) {
    case 2: {
      long long v = std::strtoll(text.c_str(), &end, 10);
      // The value is held in 64 bits but has to fit 32, so 2147483648 is refused.
      if (*end || v < INT32_MIN || v > INT32_MAX) throw fail();
      return static_cast<int64_t>(v);
    }
    case 3: {
      double v = std::strtod(text.c_str(), &end);
      if (*end) throw fail();
      return v;
    }
    case 5: {  // seconds, or "YYYY-MM-DD[ hh:mm:ss]" in UTC
      long long v = std::strtoll(text.c_str(), &end, 10);
      // A number to the last character is taken as seconds. "2024-05-01" stops strtoll at the
      // first dash and goes on to the date form.
      if (!*end) return static_cast<int64_t>(v);
      std::tm tm{};
      int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon,
                          &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
      // Three numbers are a date at midnight and six a date with time; a count in between means a
      // time cut short.
      if (n != 3 && n != 6) throw fail();
      // tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4. timegm reads
      // the result as UTC, whatever the machine's time zone.
      tm.tm_year -= 1900;
      tm.tm_mon -= 1;
      time_t t = timegm(&tm);
      if (t < 0 || t > INT32_MAX) throw fail();
      return static_cast<int64_t>(t);
    }
    default:
      return text;
  }
}

}  // namespace

AttributeTable ReadAttributeCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Left in place, the mark would become part of the first header cell.
  if (in.peek() == 0xEF) {  // UTF-8 byte order mark
    char bom[3];
    in.read(bom, 3);
  }
  AttributeTable t;
  std::vector<std::string> rec;
  int line = 1;
  if (!Record(in, rec, line) || rec.size() < 2) throw std::runtime_error(path + ": no header row");
  for (size_t i = 1; i < rec.size(); ++i) {
    std::vector<std::string> p = Split(rec[i], ':');
    CsvField f;
    f.name = p.empty() ? "" : p[0];
    if (!PlainFieldName(f.name))
      throw std::runtime_error(path + ": field name '" + f.name + "' is not plain");
    // The type has no default in the header: "height" alone is refused, while "height:3" is a real
    // field with size 0 and no alias or group.
    if (p.size() < 2 || (p[1] != "2" && p[1] != "3" && p[1] != "4" && p[1] != "5"))
      throw std::runtime_error(path + ": field " + f.name + " wants type 2, 3, 4 or 5");
    f.type = p[1][0] - '0';
    if (p.size() > 2 && !p[2].empty()) f.size = std::atoi(p[2].c_str());
    if (p.size() > 3) f.alias = p[3];
    if (p.size() > 4) f.group = p[4];
    t.fields.push_back(f);
  }
  while (Record(in, rec, line)) {
    // A blank line reads as one empty field and is skipped, not counted as a row with missing
    // columns.
    if (rec.size() == 1 && rec[0].empty()) continue;
    if (rec.size() != t.fields.size() + 1)
      throw std::runtime_error(path + " line " + std::to_string(line - 1) + ": " +
                               std::to_string(rec.size()) + " columns, header has " +
                               std::to_string(t.fields.size() + 1));
    std::vector<CsvValue> values;
    for (size_t i = 0; i < t.fields.size(); ++i)
      values.push_back(Parse(t.fields[i], rec[i + 1], line - 1));
    // The name is the map key, so a later row for the same object replaces the earlier one.
    t.rows[rec[0]] = std::move(values);
  }
  return t;
}

}  // namespace nkmodeldb
