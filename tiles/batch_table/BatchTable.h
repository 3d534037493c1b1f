// The batch table JSON of b3dm and i3dm bodies: one entry per InstanceRecord, in batch-id order,
//   {"ID":["class_object",…],"NAME":[…],"OWNER":[…]}
// Both body builders share it, so it sits below them both.
#pragma once
#include <cstdint>
#include <string>

#include "body_context/InstanceRecord.h"

namespace nktiles {

// The table's text, "{}" when there are no records; written as the JSON layer writes a tree of
// the same members, without building one for every tile.
std::string BatchTableText(uint32_t geoClassId, const InstanceRecordArray& records);

}  // namespace nktiles
