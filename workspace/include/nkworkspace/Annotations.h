// Dynamic annotations of a project: labels (a text or a picture at a position) kept in
// depot/project/annotations/. Texts are ANSI (NULL reads as ""), depot and projectId required.
// JSON answers and picture buffers are new and freed with nkFreeMem; *ok (when not NULL) is
// cleared first and set on success.
#pragma once
#include <cstdint>

namespace nkworkspace {
char* AddDynAnnotation(const char* userId, const char* userName, const char* depot,
                       const char* projectId, int isImage, const char* content,
                       const char* position, const uint8_t* img, uint32_t imgLen, bool* ok);
char* GetDynAnnotations(const char* depot, const char* projectId, bool* ok);
// The picture's bytes (*len their count) and its type text by the size-query rule; NULL for
// every failure, with nothing written.
uint8_t* GetAnnotationImg(const char* depot, const char* projectId, uint32_t id, int* len,
                          char* extBuf, int* extBufLen, bool* ok);
char* DelDynAnnotation(const char* depot, const char* projectId, uint32_t id, bool* ok);
// A non-NULL img makes the annotation a picture, a NULL one a text with content.
char* EditDynAnnotation(const char* depot, const char* projectId, uint32_t id, const char* content,
                        const char* userId, const char* userName, const uint8_t* img,
                        uint32_t imgLen, bool* ok);
char* SetDynlabelShow(const char* depot, const char* projectId, bool autoShow);
char* GetDynlabelShow(const char* depot, const char* projectId);
}  // namespace nkworkspace
