/* Dynamic annotations of a project (labels: a text or a picture at a position) and whether they
 * show by themselves. Plain C. A forms take ANSI texts, W forms UTF-16; NULL texts other than
 * depot and projectId read as "". JSON answers are UTF-8; every answer, picture buffers
 * included, is new and freed with nkFreeMem. *ok (when not NULL) is cleared first and set on
 * success. */
#ifndef NORKA_NK_ANNOTATIONS_H
#define NORKA_NK_ANNOTATIONS_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* isImage non-zero: img holds imgLen picture bytes (BMP, GIF, TIFF, PNG or JPEG, 7 to 52428800
 * bytes) and content is unused; else content is the text and img unused.
 * Answers {"Error":{"ErrorCode":0},"Content":{"id","date"[,"imgUrl"]}} or error JSON. */
NORKA_API char* nkAddDynAnnotationA(const char* userId, const char* userName, const char* depot,
                                    const char* projectId, int isImage, const char* content,
                                    const char* position, const uint8_t* img, uint32_t imgLen,
                                    bool* ok);
NORKA_API char* nkAddDynAnnotationW(const NkWChar* userId, const NkWChar* userName,
                                    const NkWChar* depot, const NkWChar* projectId, int isImage,
                                    const NkWChar* content, const NkWChar* position,
                                    const uint8_t* img, uint32_t imgLen, bool* ok);
/* {"Error":{"ErrorCode":0}[,"Content":[item, ...]]} or error JSON. */
NORKA_API char* nkGetDynAnnotationsA(const char* depot, const char* projectId, bool* ok);
NORKA_API char* nkGetDynAnnotationsW(const NkWChar* depot, const NkWChar* projectId, bool* ok);
/* The picture's bytes, *len their count; the type text ("png", "jpeg", ...) in ANSI goes to
 * extBuf when *extBufLen holds its length + 1, else *extBufLen receives that need (extBufLen
 * NULL: no type). NULL for every failure (len NULL included), nothing written then. */
NORKA_API uint8_t* nkGetAnnotationImgA(const char* depot, const char* projectId, uint32_t id,
                                       int* len, char* extBuf, int* extBufLen, bool* ok);
NORKA_API uint8_t* nkGetAnnotationImgW(const NkWChar* depot, const NkWChar* projectId,
                                       uint32_t id, int* len, char* extBuf, int* extBufLen,
                                       bool* ok);
/* Deletes every annotation of the id. {"Error":{"ErrorCode":0}} or error JSON. */
NORKA_API char* nkDelDynAnnotationA(const char* depot, const char* projectId, uint32_t id,
                                    bool* ok);
NORKA_API char* nkDelDynAnnotationW(const NkWChar* depot, const NkWChar* projectId, uint32_t id,
                                    bool* ok);
/* A non-NULL img (imgLen bytes) makes the annotation a picture, NULL a text with content.
 * {"Error":{"ErrorCode":0},"Content":{"userName","date"[,"imgUrl"]}} or error JSON. */
NORKA_API char* nkEditDynAnnotationA(const char* depot, const char* projectId, uint32_t id,
                                     const char* content, const char* userId,
                                     const char* userName, const uint8_t* img, uint32_t imgLen,
                                     bool* ok);
NORKA_API char* nkEditDynAnnotationW(const NkWChar* depot, const NkWChar* projectId, uint32_t id,
                                     const NkWChar* content, const NkWChar* userId,
                                     const NkWChar* userName, const uint8_t* img,
                                     uint32_t imgLen, bool* ok);
/* {"Error":{"ErrorCode":0}} or error JSON. */
NORKA_API char* nkSetDynlabelShowA(const char* depot, const char* projectId, bool autoShow);
NORKA_API char* nkSetDynlabelShowW(const NkWChar* depot, const NkWChar* projectId, bool autoShow);
/* {"Error":{"ErrorCode":0},"autoShow":bool} (true unless set false) or error JSON. */
NORKA_API char* nkGetDynlabelShowA(const char* depot, const char* projectId);
NORKA_API char* nkGetDynlabelShowW(const NkWChar* depot, const NkWChar* projectId);

#ifdef __cplusplus
}
#endif
#endif
