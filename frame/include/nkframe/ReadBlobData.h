// ReadBlobData: one blob of a model database (a texture image, its KTX2 form) read whole into one
// buffer. The core hands blobs out piece by piece; they are read in chunks of kBlobChunkBytes.
#pragma once
#include <cstdint>

#include "nkcore/table.h"
#include "nkfcu/NkTypes.h"

namespace nkframe {

constexpr int kBlobChunkBytes = 102400;

// The bytes of `blob` in a buffer freed with nkFreeMem, *outLen = their number. Takes over the
// reference to the blob. No blob: NULL, length 0, no error. A failed read, or a blob without a
// byte, answers NULL with length 0 and the blob's own error in *outError (which may be NULL).
uint8_t* ReadBlobData(CNkBlob* blob, uint32_t* outLen, NkErrorHandle* outError);

}  // namespace nkframe
