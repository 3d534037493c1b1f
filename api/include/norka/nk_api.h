/* What every public header of libNorkaTileset.so shares: the export mark, the host's free and close
 * functions with the UTF-16 unit (nkfcu/NkHostApi.h), and the opaque handle type. Plain C. */
#ifndef NORKA_NK_API_H
#define NORKA_NK_API_H

#include <stdbool.h>
#include <stdint.h>

#include "nkfcu/NkHostApi.h"

#if defined(__GNUC__)
#define NORKA_API __attribute__((visibility("default")))
#else
#define NORKA_API
#endif

/* Handles are objects of the libraries; the host only passes them back and closes them. */
#ifdef __cplusplus
class CNkObject;
#else
typedef struct CNkObject CNkObject;
#endif

#endif
