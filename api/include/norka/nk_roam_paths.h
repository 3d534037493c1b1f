/* Roam paths of a depot folder: the client's clips document, and road-axis paths from CZML line
 * files. Plain C. A forms take ANSI texts, W forms UTF-16 (every text narrowed to ANSI, the clips
 * text too). Answers are UTF-8 JSON, new, freed with nkFreeMem. *ok (when not NULL) is cleared
 * first. */
#ifndef NORKA_NK_ROAM_PATHS_H
#define NORKA_NK_ROAM_PATHS_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One clip with its items; *ok set when a clip of clipId was found. */
NORKA_API char* nkGetRoamPathClipA(const char* depot, const char* folder, int32_t clipId,
                                   bool* ok);
NORKA_API char* nkGetRoamPathClipW(const NkWChar* depot, const NkWChar* folder, int32_t clipId,
                                   bool* ok);
/* The ids and names of the clips. */
NORKA_API char* nkGetRoamPathClipsListA(const char* depot, const char* folder, bool* ok);
NORKA_API char* nkGetRoamPathClipsListW(const NkWChar* depot, const NkWChar* folder, bool* ok);
/* Stores clips (the whole document, up to its NUL) as it is; NULL or "" removes the document. */
NORKA_API char* nkSaveRoamPathClipsA(const char* depot, const char* folder, const char* clips,
                                     bool* ok);
NORKA_API char* nkSaveRoamPathClipsW(const NkWChar* depot, const NkWChar* folder,
                                     const NkWChar* clips, bool* ok);
/* The whole document as the text of "Content". */
NORKA_API char* nkLoadRoamPathClipsA(const char* depot, const char* folder, bool* ok);
NORKA_API char* nkLoadRoamPathClipsW(const NkWChar* depot, const NkWChar* folder, bool* ok);
/* The points of the line's "axis" polyline with directions and the default speed:
 * {"Error":{"ErrorCode":0},"VazuItems":[{"position","direction","defaultSpeed"}, ...]}. */
NORKA_API char* nkGetRoamPathInfoA(const char* depot, const char* folder, const char* lineName);
NORKA_API char* nkGetRoamPathInfoW(const NkWChar* depot, const NkWChar* folder,
                                   const NkWChar* lineName);

#ifdef __cplusplus
}
#endif
#endif
