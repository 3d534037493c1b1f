// Reading leaf URLs of layer trees.
#include <charconv>
#include <vector>

#include "nkfcu/NkString.h"
#include "objlist/LayerUri.h"

namespace nkquery {
namespace {
bool EndsWith(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A decimal int32 with an optional "-", nothing else.
bool ReadDecimal(std::u16string_view text, int32_t& out) {
  // Eleven characters fit the longest int32, "-2147483648".
  if (text.empty() || text.size() > 11) return false;
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  const char* end = ascii.data() + ascii.size();
  const auto [at, ec] = std::from_chars(ascii.data(), end, out);
  // Both tests are needed: a number out of range sets ec, while "12a" parses as 12 and is refused
  // only because reading stopped before the end.
  return ec == std::errc() && at == end;
}
}  // namespace

// "/d/A.nkx/B.nkd/1_22_3.json" gives "a.nkx/b.nkd", and "/d/A.nkx/1_22_3.json" gives "a.nkx".
bool ExtractDepotRelName(std::u16string_view url, std::u16string& dataSource) {
  CNkString lower(url);
  lower.MakeLower();
  lower.Replace(u'\\', u'/');
  const std::u16string& s = lower.str();
  const size_t nkx = s.find(u".nkx/");
  if (nkx == std::u16string::npos || nkx == 0) return false;
  const size_t slash = s.rfind(u'/', nkx);
  if (slash == std::u16string::npos) return false;
  const size_t rest = nkx + 5;  // after ".nkx/"
  // The length leaves out the slash after ".nkx": in "/d/a.nkx/" slash is 2 and rest is 9, so five
  // characters from position 3 are taken.
  dataSource = s.substr(slash + 1, rest - 1 - (slash + 1));
  const size_t next = s.find(u'/', rest);
  if (next != std::u16string::npos) {
    const std::u16string_view layer = std::u16string_view(s).substr(rest, next - rest);
    // The size test keeps a component that is nothing but ".nkd" from being taken as a layer
    // database.
    if (layer.size() > 4 && EndsWith(layer, u".nkd")) dataSource += u'/' + std::u16string(layer);
  }
  return !dataSource.empty();
}

bool ParseLayerUriName(std::u16string_view url, int32_t& first, int32_t& classId) {
  const size_t cut = url.find_last_of(u"/\\");
  std::u16string_view file = cut == std::u16string_view::npos ? url : url.substr(cut + 1);
  // The first ".json" ends the name, so "1_22_3.json?v=4" is read as "1_22_3". The URL is not
  // lower-cased here, so the match depends on case.
  const size_t json = file.find(u".json");
  if (json == std::u16string_view::npos || json == 0) return false;
  file = file.substr(0, json);
  std::vector<std::u16string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = file.find(u'_', from);
    parts.push_back(file.substr(from, at == std::u16string_view::npos ? at : at - from));
    if (at == std::u16string_view::npos) break;
    from = at + 1;
  }
  // "1_22_3" yields class id 22. Adjacent underscores produce an empty part, which counts towards
  // the three but is refused as a class id.
  if (parts.size() != 3 || !ReadDecimal(parts[1], classId)) return false;
  // The reset matters because a part such as "12a" has already stored 12 when ReadDecimal answers
  // false.
  if (!ReadDecimal(parts[0], first)) first = 0;  // never used: a query text before it is no fault
  return true;
}
}  // namespace nkquery
