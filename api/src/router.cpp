// Export shims of the URL router and of the MIME text of its answers.
#include "ExportShim.h"
#include "nktiles/DataByUrl.h"
#include "nktiles/MimeObject.h"
#include "norka/nk_tiles.h"

using namespace nkapi;

extern "C" {

// Answers a URL request with a body, its length, a type number and a MIME object, and turns that
// MIME object into text. The four URL exports all end in nkGetDataByURLExA, which tests the three
// output pointers itself and returns nullptr if one is missing. outError is not part of that test.
NORKA_API char* nkGetDataByURLExA(const char* dataSource, const char* url, uint32_t* outLen,
                                  int* outType, CNkObject** outMime, NkErrorHandle* outError) {
  if (outLen == nullptr || outType == nullptr || outMime == nullptr) return nullptr;
  return nktiles::GetDataByURLEx(dataSource, url, outLen, outType, outMime, outError);
}

NORKA_API char* nkGetDataByURLA(const char* dataSource, const char* url, uint32_t* outLen,
                                CNkObject** outMime, NkErrorHandle* outError) {
  // The short form has no type output, but the Ex form refuses a null outType. This local
  // satisfies the test, and its value is dropped on return.
  int type = -1;
  return nkGetDataByURLExA(dataSource, url, outLen, &type, outMime, outError);
}

NORKA_API char* nkGetDataByURLExW(const NkWChar* dataSource, const NkWChar* url, uint32_t* outLen,
                                  int* outType, CNkObject** outMime, NkErrorHandle* outError) {
  return Shim("nkGetDataByURLExW", kNoBody, [&] {
    return nkGetDataByURLExA(AnsiArg(dataSource), AnsiArg(url), outLen, outType, outMime, outError);
  });
}

NORKA_API char* nkGetDataByURLW(const NkWChar* dataSource, const NkWChar* url, uint32_t* outLen,
                                CNkObject** outMime, NkErrorHandle* outError) {
  int type = -1;
  return nkGetDataByURLExW(dataSource, url, outLen, &type, outMime, outError);
}

NORKA_API char* nkGetMimeTypeA(CNkObject* mime) {
  return Shim("nkGetMimeTypeA", kNoBody, [&] { return nktiles::GetMimeTypeText(mime); });
}

NORKA_API NkWChar* nkGetMimeTypeW(CNkObject* mime) {
  // The wide text comes from its own nktiles function, not from widening the narrow answer.
  return Shim("nkGetMimeTypeW", kNoWideText, [&] { return nktiles::GetMimeTypeTextW(mime); });
}

}  // extern "C"
