// Whole files of the project data store: stored items are 11 to 52428800 bytes, read whole from
// regular files and written atomically (a reader sees the old file or the new one, never half).
#pragma once
#include <cstdint>
#include <string>

#include "answers/Answers.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {

inline constexpr uint64_t kMinStoredBytes = 11;
inline constexpr uint64_t kMaxStoredBytes = 52428800;

// Refuses NULL data with a length (error 6) and a length outside the stored range (error 5),
// before any file is touched.
MaybeFailure CheckStoreData(const void* data, uint64_t length);
// Replaces the file with the bytes: error 14 "保存 %s 失败，错误码: %d" when it cannot be written.
MaybeFailure WriteBufferToFile(const std::u16string& path, const void* data, uint64_t length);
// The file's bytes in a buffer the host can free: error 2 (missing) or 14 (unreadable, not a
// regular file) "Can't open %s, error: 0x%X"; error 5 "%s file length %d is invalid".
MaybeFailure ReadFileToBuffer(const std::u16string& path, nkos::Buffer& out);
// Deletes every file (not the folders) of root + "prjData/" [+ app + "/"] + sub.
MaybeFailure DeletePrjFolderFiles(const char* depot, const char* prjCode, const char* app,
                                  const char16_t* sub);

}  // namespace nkworkspace
