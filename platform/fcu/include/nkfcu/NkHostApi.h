/* What the host calls in NorkaFCU: freeing answers and closing handles. Plain C.
 * Every buffer the libraries hand to the host is freed with nkFreeMem (NULL is ignored);
 * every handle, error handles included, is closed with nkCloseHandle (0 is ignored). */
#ifndef NKFCU_NKHOSTAPI_H
#define NKFCU_NKHOSTAPI_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define NKFCU_API __attribute__((visibility("default")))
#else
#define NKFCU_API
#endif

#ifdef __cplusplus
typedef char16_t NkWChar; /* one UTF-16 code unit */
extern "C" {
#else
typedef uint16_t NkWChar; /* one UTF-16 code unit */
#endif

typedef uint64_t NkErrorHandle;

/* Frees a buffer answered by any export; NULL is ignored. */
NKFCU_API void nkFreeMem(void* p);
/* Releases one reference of a handle; 0, all-ones and values that are no live object are ignored. */
NKFCU_API void nkCloseHandle(uint64_t h);
/* A new copy of an error handle's text (u"" when empty), freed with nkFreeMem; NULL when not live. */
NKFCU_API NkWChar* nkGetErrorW(uint64_t h);
/* The error code of a handle; -1 when it is no live object. */
NKFCU_API int nkGetErrorCode(uint64_t h);
/* Splits text at any of the separator characters, dropping empty parts; *count receives the number
 * of parts. Free with nkFreeStrArr. NULL text or separators: NULL and *count = 0. */
NKFCU_API NkWChar** nkSplitStr(const NkWChar* text, const NkWChar* separators, int* count);
NKFCU_API void nkFreeStrArr(NkWChar** arr, int count);
/* folder + "/" + name, freed with nkFreeMem; NULL for a NULL argument. */
NKFCU_API NkWChar* nkUnionPath(const NkWChar* folder, const NkWChar* name);
/* As nkUnionPath, but NULL when name would lead outside folder (absolute, "X:", "..", NUL). */
NKFCU_API NkWChar* nkUnionPathEx(const NkWChar* folder, const NkWChar* name);

#ifdef __cplusplus
}
#endif
#endif
