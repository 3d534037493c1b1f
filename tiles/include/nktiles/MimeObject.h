// The MIME object that carries an answer's MIME type to the host: a plain CNkObject whose message
// text is the type. The host reads it as ANSI or UTF-16 text and closes it with nkCloseHandle.
#pragma once
#include <string_view>

#include "nkfcu/NkObject.h"

namespace nktiles {

// A new MIME object (one reference, for the host to close) holding GetMimeTypeByExt(ext).
CNkObject* MakeMimeObject(std::u16string_view ext);

// The MIME text of a MIME object as a new ANSI text (nkFreeMem), or NULL for a NULL or dead
// object or one without a message. Any object with a message answers that message.
char* GetMimeTypeText(const void* mime);
// The same as a new UTF-16 text (nkFreeMem).
NkWChar* GetMimeTypeTextW(const void* mime);

}  // namespace nktiles
