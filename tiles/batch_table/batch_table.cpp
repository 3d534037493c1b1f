// BuildBatchTableJson.
#include <string>

#include "batch_table/BatchTable.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {

void BuildBatchTableJson(Json& object, uint32_t geoClassId, const InstanceRecordArray& records) {
  if (records.GetCount() == 0) return;
  Json ids = Json::array(), names = Json::array(), owners = Json::array();
  for (int i = 0; i < records.GetCount(); ++i) {
    const InstanceRecord* r = records[i];
    ids.push_back(std::to_string(static_cast<int>(geoClassId)) + "_" +
                  std::to_string(static_cast<int>(r->id)));
    names.push_back(r->name.ToUtf8());
    owners.push_back(r->ownerKey.ToUtf8());
  }
  object["ID"] = std::move(ids);
  object["NAME"] = std::move(names);
  object["OWNER"] = std::move(owners);
}

}  // namespace nktiles
