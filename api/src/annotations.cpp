// Export shims of the dynamic annotations.
#include "nkworkspace/Annotations.h"
#include "ExportShim.h"
#include "norka/nk_annotations.h"

using namespace nkapi;

extern "C" {

// Runs the workspace call under the guard and returns its answer, or NULL when it throws. These
// exports use the Shim form without entry steps, so the body always runs and ok is handed on
// exactly as the caller gave it. img and imgLen travel as a pair, and the shim neither copies nor
// inspects the bytes.
NORKA_API char* nkAddDynAnnotationA(const char* userId, const char* userName, const char* depot,
                                    const char* projectId, int isImage, const char* content,
                                    const char* position, const uint8_t* img, uint32_t imgLen,
                                    bool* ok) {
  return Shim("nkAddDynAnnotationA", kNoText, [&] {
    return nkworkspace::AddDynAnnotation(userId, userName, depot, projectId, isImage, content,
                                         position, img, imgLen, ok);
  });
}

NORKA_API char* nkAddDynAnnotationW(const NkWChar* userId, const NkWChar* userName,
                                    const NkWChar* depot, const NkWChar* projectId, int isImage,
                                    const NkWChar* content, const NkWChar* position,
                                    const uint8_t* img, uint32_t imgLen, bool* ok) {
  return Shim("nkAddDynAnnotationW", kNoText, [&] {
    // Six texts are narrowed, while isImage, img, imgLen and ok go through unchanged: the image is
    // raw bytes, so it must not pass through a text conversion. All six temporaries live until the
    // A form has returned.
    return nkAddDynAnnotationA(AnsiArg(userId), AnsiArg(userName), AnsiArg(depot),
                               AnsiArg(projectId), isImage, AnsiArg(content), AnsiArg(position),
                               img, imgLen, ok);
  });
}

NORKA_API char* nkGetDynAnnotationsA(const char* depot, const char* projectId, bool* ok) {
  // The lambda captures by reference, which is sound because the guard runs it before this
  // function returns.
  return Shim("nkGetDynAnnotationsA", kNoText,
              [&] { return nkworkspace::GetDynAnnotations(depot, projectId, ok); });
}

NORKA_API char* nkGetDynAnnotationsW(const NkWChar* depot, const NkWChar* projectId, bool* ok) {
  // Two guards are nested here. An exception in the workspace call is already turned into NULL by
  // the A form, so the outer guard is left with failures of the two conversions.
  return Shim("nkGetDynAnnotationsW", kNoText,
              [&] { return nkGetDynAnnotationsA(AnsiArg(depot), AnsiArg(projectId), ok); });
}

NORKA_API uint8_t* nkGetAnnotationImgA(const char* depot, const char* projectId, uint32_t id,
                                       int* len, char* extBuf, int* extBufLen, bool* ok) {
  // kNoBytes makes the guard answer uint8_t*, the type of this export; kNoText would deduce char*
  // and not compile. The bytes are the return value, while len, extBuf, extBufLen and ok are
  // filled, if at all, by the workspace call.
  return Shim("nkGetAnnotationImgA", kNoBytes, [&] {
    return nkworkspace::GetAnnotationImg(depot, projectId, id, len, extBuf, extBufLen, ok);
  });
}

NORKA_API uint8_t* nkGetAnnotationImgW(const NkWChar* depot, const NkWChar* projectId, uint32_t id,
                                       int* len, char* extBuf, int* extBufLen, bool* ok) {
  return Shim("nkGetAnnotationImgW", kNoBytes, [&] {
    // extBuf is char in the W form too, so it is passed straight through and its content is not
    // widened; a UTF-16 caller still receives narrow characters there.
    return nkGetAnnotationImgA(AnsiArg(depot), AnsiArg(projectId), id, len, extBuf, extBufLen, ok);
  });
}

NORKA_API char* nkDelDynAnnotationA(const char* depot, const char* projectId, uint32_t id,
                                    bool* ok) {
  // The annotation is addressed by depot, project and id together; id is a plain number and needs
  // no conversion in the W form.
  return Shim("nkDelDynAnnotationA", kNoText,
              [&] { return nkworkspace::DelDynAnnotation(depot, projectId, id, ok); });
}

NORKA_API char* nkDelDynAnnotationW(const NkWChar* depot, const NkWChar* projectId, uint32_t id,
                                    bool* ok) {
  return Shim("nkDelDynAnnotationW", kNoText,
              [&] { return nkDelDynAnnotationA(AnsiArg(depot), AnsiArg(projectId), id, ok); });
}

NORKA_API char* nkEditDynAnnotationA(const char* depot, const char* projectId, uint32_t id,
                                     const char* content, const char* userId, const char* userName,
                                     const uint8_t* img, uint32_t imgLen, bool* ok) {
  return Shim("nkEditDynAnnotationA", kNoText, [&] {
    // The order differs from AddDynAnnotation: content comes before userId and userName here, but
    // after them there. All are const char*, so arguments copied from the add shim would compile
    // and land in the wrong fields.
    return nkworkspace::EditDynAnnotation(depot, projectId, id, content, userId, userName, img,
                                          imgLen, ok);
  });
}

NORKA_API char* nkEditDynAnnotationW(const NkWChar* depot, const NkWChar* projectId, uint32_t id,
                                     const NkWChar* content, const NkWChar* userId,
                                     const NkWChar* userName, const uint8_t* img, uint32_t imgLen,
                                     bool* ok) {
  return Shim("nkEditDynAnnotationW", kNoText, [&] {
    // The narrowed texts keep the edit order, content first, then userId and userName. Since every
    // conversion finishes before the A form starts, one that throws leaves the annotation
    // untouched.
    return nkEditDynAnnotationA(AnsiArg(depot), AnsiArg(projectId), id, AnsiArg(content),
                                AnsiArg(userId), AnsiArg(userName), img, imgLen, ok);
  });
}

NORKA_API char* nkSetDynlabelShowA(const char* depot, const char* projectId, bool autoShow) {
  // With no ok parameter, the returned text is the sole result, and NULL is what a caller sees
  // after an exception.
  return Shim("nkSetDynlabelShowA", kNoText,
              [&] { return nkworkspace::SetDynlabelShow(depot, projectId, autoShow); });
}

NORKA_API char* nkSetDynlabelShowW(const NkWChar* depot, const NkWChar* projectId, bool autoShow) {
  // autoShow needs no conversion and is captured by reference like the texts.
  return Shim("nkSetDynlabelShowW", kNoText,
              [&] { return nkSetDynlabelShowA(AnsiArg(depot), AnsiArg(projectId), autoShow); });
}

NORKA_API char* nkGetDynlabelShowA(const char* depot, const char* projectId) {
  // Returns the workspace's text rather than a bool, so a failure stays distinct: an exception
  // gives NULL, not a setting that reads as off.
  return Shim("nkGetDynlabelShowA", kNoText,
              [&] { return nkworkspace::GetDynlabelShow(depot, projectId); });
}

NORKA_API char* nkGetDynlabelShowW(const NkWChar* depot, const NkWChar* projectId) {
  // Both temporaries are gone once this returns, so the answer must not point into them; it is the
  // pointer the A form returned, passed on as it is.
  return Shim("nkGetDynlabelShowW", kNoText,
              [&] { return nkGetDynlabelShowA(AnsiArg(depot), AnsiArg(projectId)); });
}

}  // extern "C"
