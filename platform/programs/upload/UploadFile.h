// One upload on its way to the upload folder: streamed into a temporary file of that folder
// (never held whole in memory) and renamed to its name only when complete, so a reader sees the
// old file or the new one, and of two uploads of one name at once one whole file stays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UploadFile {
 public:
  UploadFile(const std::string& folder, const std::string& name);
  ~UploadFile();  // removes the temporary file unless committed
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

  bool Opened() const { return m_fd >= 0; }
  bool Write(const char* data, size_t size);
  // Flushes, syncs and renames into place.
  bool Commit();
  uint64_t Size() const { return m_size; }

 private:
  bool Flush();

  std::string m_temp, m_target;
  int m_fd = -1;
  std::vector<char> m_buffer;
  uint64_t m_size = 0;
  bool m_committed = false;
};

// 1 to 128 of [A-Za-z0-9._-], not starting with "." (so no "..", no hidden or temporary name).
bool IsUploadName(const std::string& name);
