// Integer values of ini files: "[section]" headers and "key=value" lines, names ignoring ASCII
// case, the first section and the first key of a name counting. UTF-8 text (a BOM is skipped),
// lines ending in LF or CRLF, ";" starting a comment line.
#include <string>
#include <string_view>

#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsIni.h"

namespace nkos {
namespace {
constexpr uint64_t kMaxIniBytes = 16u << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Leading digits after an optional sign and one pair of surrounding quotes: "abc" gives 0, a
// negative value 0, anything past 2147483647 is capped, and text after the digits is ignored.
uint32_t ParseIniInt(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = Trim(v.substr(1, v.size() - 2));
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  uint64_t value = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 2147483647u) value = 2147483648u;  // saturate, any larger is capped below
  }
  if (negative) return 0;
  return value > 2147483647u ? 2147483647u : static_cast<uint32_t>(value);
}

// The value text of section/key, or false when either is missing.
bool FindValue(std::string_view text, std::string_view section, std::string_view key,
               std::string_view* value) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool inSection = false;
  bool sectionSeen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      if (sectionSeen) return false;  // a later section of the same name does not count
      inSection = NkStringUtils::AsciiEqualNoCase(Trim(line.substr(1, close - 1)), section);
      sectionSeen = inSection;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (NkStringUtils::AsciiEqualNoCase(Trim(line.substr(0, eq)), key)) {
      *value = Trim(line.substr(eq + 1));
      return true;
    }
  }
  return false;
}
}  // namespace

uint32_t GetPrivateProfileIntW(const NkWChar* section, const NkWChar* key, int32_t defaultValue,
                               const NkWChar* path) {
  const auto fallback = static_cast<uint32_t>(defaultValue);
  if (section == nullptr || key == nullptr || path == nullptr) return fallback;
  Buffer file;
  if (!ReadWholeFile(ToOsPath(path), file, kMaxIniBytes)) return fallback;
  const std::string_view text(reinterpret_cast<const char*>(file.data), file.size);
  std::string_view value;
  if (!FindValue(text, NkStringUtils::ToUtf8(section), NkStringUtils::ToUtf8(key), &value)) {
    return fallback;
  }
  return ParseIniInt(value);
}
}  // namespace nkos
