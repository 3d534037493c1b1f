// The batch table JSON of b3dm and i3dm bodies: one entry per InstanceRecord, in batch-id order,
//   {"ID":["class_object",…],"NAME":[…],"OWNER":[…]}
// Both body builders share it, so it sits below them both.
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "body_context/InstanceRecord.h"

namespace nktiles {

using Json = nlohmann::ordered_json;

// Adds "ID" ("%d_%d" of class id and object id), "NAME" and "OWNER" when there are records.
void BuildBatchTableJson(Json& object, uint32_t geoClassId, const InstanceRecordArray& records);

}  // namespace nktiles
