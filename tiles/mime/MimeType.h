// The MIME type of an answer of the URL router, chosen by the extension of what was asked.
#pragma once
#include <string_view>

namespace nktiles {

// The extension of a path: the text from the last '.' of its file name, dot included; empty when
// the file name has no '.'. Dots in folder names are never taken.
std::u16string_view GetFileExtension(std::u16string_view path);

// The MIME text for an extension (or any text: the extension is taken from its last '.' unless
// that dot is its first character), compared without regard to case; "application/octet-stream"
// when nothing matches. The text is a constant.
const char16_t* GetMimeTypeByExt(std::u16string_view ext);

}  // namespace nktiles
