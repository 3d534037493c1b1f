// Batch-id records of a tile build.
#include "body_context/InstanceRecord.h"

namespace nktiles {

// Builds batch records and destroys them in bulk; the array holds bare pointers, so each record
// must be deleted before the array is emptied.
InstanceRecord::InstanceRecord(uint32_t rowId, const NkWChar* rowName, const NkWChar* ownerA,
                               const NkWChar* ownerB)
    : id(rowId), name(rowName) {
  // Each NULL test must precede its read of the first character.
  if (ownerA != nullptr && ownerA[0] != 0 && ownerB != nullptr && ownerB[0] != 0)
    ownerKey = CNkString(ownerA) + u"_" + std::u16string_view(ownerB);
}

void ClearInstanceRecords(InstanceRecordArray& records) {
  for (int i = 0; i < records.GetCount(); ++i) delete records[i];
  records.RemoveAll();
}

}  // namespace nktiles
