// The stored files of one collection folder: named files as the caller names them, id files as
// "%d" with an optional extension.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "answers/Answers.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {

inline constexpr char16_t kNamedFiles[] = u"NamedFiles";
inline constexpr char16_t kIdFiles[] = u"IdFiles";
inline constexpr size_t kMaxExtensionBytes = 31;

Failure FileNameFailure();  // 4 "无效的fileName，...{}、[]组成!"
Failure
FileKeyNameFailure();  // 4 "无效的fileName，必须小于64字符，且只能由字母、数字、下划线组成!"

// The id of a file name of "IdFiles": the name up to its last "." (the whole name without one
// after its first character) in "%d" form and above 0, else -1.
int ParseFileId(std::u16string_view fileName);
// An extension of a new id: "." and 1 to 30 name-rule characters without a further ".", so the
// stored name reads back as its id and fits the 33-byte extension buffer.
bool IsValidFileExtension(const char* ext);
// Ascending ids, and names once each (ignoring case) in scan order.
std::vector<int> ListFileIds(const std::u16string& folder);
std::vector<std::u16string> ListFileNames(const std::u16string& folder);
// The files of an id (any extension); names that cannot be deleted are added to failed.
void DeleteIdFiles(const std::u16string& folder, int id, std::vector<std::u16string>& failed,
                   std::u16string_view keep = {});
// A named file: a missing one counts as deleted; error 403 for one that stays.
MaybeFailure DeleteNamedFile(const std::u16string& path);

}  // namespace nkworkspace
