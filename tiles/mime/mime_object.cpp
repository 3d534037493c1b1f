// The MIME object of an answer: a plain object whose message text is the MIME type, read back by
// the host as ANSI or UTF-16 text.
#include "mime/MimeType.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkString.h"
#include "nktiles/MimeObject.h"

namespace nktiles {

CNkObject* MakeMimeObject(std::u16string_view ext) {
  auto* mime = new CNkObject();
  mime->SetErrorMsg(GetMimeTypeByExt(ext));
  return mime;
}

namespace {
const CNkObject* LiveMessageObject(const void* mime) {
  if (!NkIsLiveObject(mime)) return nullptr;
  const auto* object = static_cast<const CNkObject*>(mime);
  const NkWChar* msg = object->GetErrorMsg();
  return msg != nullptr && msg[0] != 0 ? object : nullptr;
}
}  // namespace

char* GetMimeTypeText(const void* mime) {
  const CNkObject* object = LiveMessageObject(mime);
  return object != nullptr ? CNkString(object->GetErrorMsg()).AllocANSIString() : nullptr;
}

NkWChar* GetMimeTypeTextW(const void* mime) {
  const CNkObject* object = LiveMessageObject(mime);
  return object != nullptr ? NkAnswerDupW(object->GetErrorMsg()) : nullptr;
}

}  // namespace nktiles
