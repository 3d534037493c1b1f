// The MIME type of an answer of the URL router, chosen by the extension of what was asked, and the
// MIME object that carries it to the host (a plain CNkObject whose message text is the type).
#pragma once
#include <string_view>

#include "nkfcu/NkObject.h"

namespace nktiles {

// The extension of a path: the text from the last '.' of its file name, dot included; empty when
// the file name has no '.'. Dots in folder names are never taken.
std::u16string_view GetFileExtension(std::u16string_view path);

// The MIME text for an extension (or any text: the extension is taken from its last '.' unless
// that dot is its first character), compared without regard to case; "application/octet-stream"
// when nothing matches. The text is a constant.
const NkWChar* GetMimeTypeByExt(std::u16string_view ext);

// A new MIME object (one reference, for the host to close) holding GetMimeTypeByExt(ext).
CNkObject* MakeMimeObject(std::u16string_view ext);

// The MIME text of a MIME object as a new ANSI text (nkFreeMem), or NULL for a NULL or dead
// object or one without a message. Any object with a message answers that message.
char* GetMimeTypeText(const void* mime);
// The same as a new UTF-16 text (nkFreeMem).
NkWChar* GetMimeTypeTextW(const void* mime);

}  // namespace nktiles
