/* The place-name search of a depot folder and its query schemes. Depot and folder names (and
 * icon names) are ANSI in the A forms and UTF-16 in the W forms (narrowed to ANSI); the search
 * request is UTF-8 JSON in the A form and UTF-16 JSON in the W form. Every text answer is a new
 * NUL-terminated UTF-8 JSON text (error JSON on failure) that the caller frees with nkFreeMem;
 * NULL comes back only when memory runs out, or from the icon export as described there. */
#ifndef NORKA_NK_PLACES_H
#define NORKA_NK_PLACES_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* {"poi": text} → {"Error":…,"poi":[{"name","lon","lat","z"},…]}: the places whose name holds
 * the text, from the first source of the folder's "query/POIConfig.json" that finds any. */
NORKA_API char* nkQueryPOIA(const char* queryJson, const char* depot, const char* folder);
NORKA_API char* nkQueryPOIW(const NkWChar* queryJson, const NkWChar* depot, const NkWChar* folder);
/* {"Error":…,"schemes":[…]}: the "schemes" array of the folder's "query/Schemes.json". */
NORKA_API char* nkQuerySchemeGetA(const char* depot, const char* folder);
NORKA_API char* nkQuerySchemeGetW(const NkWChar* depot, const NkWChar* folder);
/* The bytes of the picture `icon` (a bare file name ending in .png, .jpg, .jpeg, .gif, .bmp,
 * .webp, .svg or .ico) of the folder's "query/", freed with nkFreeMem, *len their count. NULL
 * with *len 0 when there is no such picture. A NULL argument or an unknown depot answers an
 * error JSON text in place of the bytes and leaves *len alone. */
NORKA_API char* nkQuerySchemeIconA(const char* depot, const char* folder, const char* icon,
                                   int* len);
NORKA_API char* nkQuerySchemeIconW(const NkWChar* depot, const NkWChar* folder, const NkWChar* icon,
                                   int* len);

#ifdef __cplusplus
}
#endif
#endif
