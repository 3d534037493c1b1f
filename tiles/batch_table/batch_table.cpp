// BatchTableText.
#include <charconv>
#include <string>

#include "batch_table/BatchTable.h"
#include "nkfcu/NkJson.h"

namespace nktiles {
namespace {

// Writes the batch table in one pass over the records per member, so entry i of each array
// describes the same batch id. Ids are printed as signed 32-bit numbers: class 0xFFFFFFFF with
// object 7 gives "-1_7".
void AppendInt(int v, std::string& out) {
  char buf[16];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

std::string BatchTableText(uint32_t geoClassId, const InstanceRecordArray& records) {
  const int n = records.GetCount();
  if (n == 0) return "{}";
  std::string out;
  // An estimate of 64 bytes per record to limit regrowth; longer names just make the string grow.
  out.reserve(static_cast<size_t>(n) * 64 + 32);
  out.append("{\"ID\":[");
  for (int i = 0; i < n; ++i) {
    if (i) out.push_back(',');
    out.push_back('"');
    AppendInt(static_cast<int>(geoClassId), out);
    out.push_back('_');
    AppendInt(static_cast<int>(records[i]->id), out);
    out.push_back('"');
  }
  out.append("],\"NAME\":[");
  for (int i = 0; i < n; ++i) {
    if (i) out.push_back(',');
    NkWriteJsonString(records[i]->name.ToUtf8(), out);
  }
  out.append("],\"OWNER\":[");
  for (int i = 0; i < n; ++i) {
    if (i) out.push_back(',');
    NkWriteJsonString(records[i]->ownerKey.ToUtf8(), out);
  }
  out.append("]}");
  return out;
}

}  // namespace nktiles
