// The ids in tile and document file names ("7_5_150.json", "7_5_1_0_ver5f1a2b3cn.b3dm" after the
// variant is cut off).
#include "router/TileUrlRoute.h"

namespace nktiles {
namespace {

// As the C runtime reads a decimal number: blanks, a sign, digits up to the first other
// character; nothing readable is 0. Arithmetic is modulo 2^64 so no text can overflow, and the
// id is the low 32 bits.
uint32_t ReadDecimalId(std::u16string_view part) {
  size_t i = 0;
  while (i < part.size() && (part[i] == u' ' || part[i] == u'\t')) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == u'-' || part[i] == u'+')) negative = part[i++] == u'-';
  uint64_t value = 0;
  for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i)
    value = value * 10u + static_cast<uint64_t>(part[i] - u'0');
  if (negative) value = ~value + 1u;
  return static_cast<uint32_t>(value);
}

}  // namespace

int ParseUrlIds(std::u16string_view name, uint32_t ids[3]) {
  // Every part ends at a '_', the last one at the end of the name.
  if (name.empty() || name[0] == u'_') return 0;
  int count = 0;
  size_t start = 0;
  for (;;) {
    if (start > name.size()) return count;
    size_t end = name.find(u'_', start);
    if (end == std::u16string_view::npos) end = name.size();
    if (end == start) return -1;
    ids[count++] = ReadDecimalId(name.substr(start, end - start));
    if (count == 3) return 3;
    start = end + 1;
  }
}

}  // namespace nktiles
