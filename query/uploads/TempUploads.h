// The process-wide table of temporary uploads: upload number -> the file and its description.
// Every access takes the table lock of the process (LockGlobalSection); readers get a copy.
#pragma once
#include <cstdint>
#include <string>

#include "nkfcu/NkString.h"

namespace nkquery {
struct TempUploadRecord {
  uint32_t ticks = 0;
  CNkString srcName;
  CNkString mimeType;
  CNkString fileId;  // "<number>_<TICKS>", the file's name
  std::string path;  // the file, as the OS layer names it
};

void RegisterTempUpload(int32_t number, const TempUploadRecord& record);
// A copy of the record of that number when its file id equals fileId exactly.
bool FindTempUpload(int32_t number, const CNkString& fileId, TempUploadRecord& copy);
// Drops the record of that number while it still names that file.
void ForgetTempUpload(int32_t number, const std::string& path);

// The largest upload accepted: NORKA_UPLOAD_MAX_BYTES, read once (default 512 MiB).
uint64_t UploadSizeLimit();
void SetUploadSizeLimit(uint64_t bytes);  // tests
}  // namespace nkquery
