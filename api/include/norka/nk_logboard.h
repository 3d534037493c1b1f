/* The log board: 1024 text slots in shared memory that the monitor program NorkaMonitor shows
 * beside the host. The board, its heartbeat and the monitor start at the first call of any of
 * these and live until the process ends. The text of nkGetLogParam is freed with nkFreeMem;
 * texts are ANSI (the selected code page) and NULL adds nothing. */
#ifndef NORKA_NK_LOGBOARD_H
#define NORKA_NK_LOGBOARD_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "<board name>,<heartbeat name>" (the monitor's command line) in a new 64-byte buffer. */
NORKA_API char* nkGetLogParam(void);
/* Writes text into the next slot of the ring and answers its id; NULL answers 0 and writes
 * nothing. A text of 508 bytes or more is cut to 506 or 507 bytes of whole characters. */
NORKA_API uint32_t nkAddLog(const char* text);
/* Empties the slot of id when it still holds the text of that id. */
NORKA_API void nkRemoveLog(uint32_t id);
/* Empties every slot. */
NORKA_API void nkRemoveAllLog(void);

#ifdef __cplusplus
}
#endif
#endif
