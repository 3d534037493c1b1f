// The JSON files that the host keeps in a folder it names (query configurations, object lists):
// "<folder>/<name>.json", with a caller's name that must stay a plain file name of that folder.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace nkquery {
// One path component that stays in its folder: the OS layer's plain-name and relative-path rules
// together (no separator, no ":", no control character, not made only of dots and blanks, not a
// half-written temporary file).
bool IsPlainFileName(std::u16string_view name);
// The ANSI folder with every trailing "/" or "\" removed and one "/" appended ("\" is read as
// "/" when the file is opened).
std::u16string FolderPathOf(const char* folder);
// FolderPathOf(folder) + name + ".json"; nullopt when the name is not a plain file name.
std::optional<std::u16string> FolderJsonFile(const char* folder, std::u16string_view name);
}  // namespace nkquery
