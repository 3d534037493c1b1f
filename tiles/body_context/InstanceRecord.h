// The rows of a tile build that carry batch ids. The caller keeps the records in a growable array
// of record pointers; a record's index in that array is the batch id its geometry carries.
#pragma once
#include <cstdint>

#include "nkfcu/NkArray.h"
#include "nkfcu/NkString.h"

namespace nktiles {

struct InstanceRecord {
  // ownerKey is ownerA + "_" + ownerB when both parts are given and not empty, else empty.
  InstanceRecord(uint32_t id, const NkWChar* name, const NkWChar* ownerA, const NkWChar* ownerB);

  uint32_t id;         // the row's object id
  CNkString name;      // the row's name
  CNkString ownerKey;  // "%s_%s" of the row's two owner parts
};

using InstanceRecordArray = CNkArray<InstanceRecord*>;

// Destroys every record of the array and sets its count to 0.
void ClearInstanceRecords(InstanceRecordArray& records);

}  // namespace nktiles
