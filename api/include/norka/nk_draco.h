/* Whether the Draco encoder of glTF 2.0 tile bodies (libNorkaDraco.so in the install folder) is
 * available. The first call of the process loads it; a failed load is final until the process
 * restarts. */
#ifndef NORKA_NK_DRACO_H
#define NORKA_NK_DRACO_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* True when the encoder is available. Otherwise, when msg is not NULL and msgSize > 0, msg
 * receives the reason in the ANSI code page, cut to min(msgSize, 512) - 1 bytes and a NUL. The
 * caller owns msg; nothing is allocated. */
NORKA_API bool nkTestLoadDraco(char* msg, uint32_t msgSize);

#ifdef __cplusplus
}
#endif

#endif
