// Whether the Draco encoder module (libNorkaDraco.so in the install folder) can be loaded.
#pragma once
#include <cstdint>

namespace nktiles {
// The work of the export nkTestLoadDraco: true when the encoder is there; otherwise msg (when
// not NULL) receives the reason, cut to min(msgSize, 512) - 1 bytes and a NUL.
bool TestLoadDraco(char* msg, uint32_t msgSize);
}  // namespace nktiles
