// The URL export's work: what a URL of a data source names, answered as bytes with a data-type
// code and a MIME object.
#pragma once
#include <cstdint>

#include "nkfcu/NkObject.h"
#include "nkfcu/NkTypes.h"

namespace nktiles {

// The bytes a URL names (nkFreeMem), or NULL with the error handle in *outError (may be NULL).
// *outLen, *outMime and *outError are cleared first; *outType is written only for an answer of
// a writable data source and for every read-only one (6). A JSON answer ends with a NUL that
// *outLen does not count. Exceptions never leave: they answer NULL after the log record.
char* GetDataByURLEx(const char* dataSource, const char* url, uint32_t* outLen, int* outType,
                     CNkObject** outMime, NkErrorHandle* outError);

}  // namespace nktiles
