// Export shims of the temporary uploads.
#include "nkquery/Uploads.h"
#include "ExportShim.h"
#include "norka/nk_attributes.h"

using namespace nkapi;

extern "C" {

// Sends temporary uploads through Shim behind a guard on outLen, while the file query skips Shim
// and answers kNoText. Wide forms convert their texts if needed and call the ANSI forms, which
// hold the behaviour.
NORKA_API char* nkUploadTempFileA(const uint8_t* bytes, uint32_t length, const char* srcName,
                                  const char* mimeType, uint32_t* outLen) {
  // A NULL outLen stops at Required, so Zeroed does not run and the answer is NULL; otherwise the
  // length already reads 0 when the upload starts.
  return Shim("nkUploadTempFileA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::UploadTempFile(bytes, length, srcName, mimeType, outLen); });
}

NORKA_API char* nkUploadTempFileW(const uint8_t* bytes, uint32_t length, const NkWChar* srcName,
                                  const NkWChar* mimeType, uint32_t* outLen) {
  return Shim("nkUploadTempFileW", kNoText, [&] {
    return nkUploadTempFileA(bytes, length, AnsiArg(srcName), AnsiArg(mimeType), outLen);
  });
}

NORKA_API char* nkQueryFileA(const void* /*unused1*/, const void* /*unused2*/, uint32_t* outLen) {
  // The result of Zeroed is ignored because a NULL outLen is accepted here.
  Zeroed(outLen);
  return kNoText;
}

NORKA_API char* nkQueryFileW(const void* unused1, const void* unused2, uint32_t* outLen) {
  return nkQueryFileA(unused1, unused2, outLen);
}

}  // extern "C"
