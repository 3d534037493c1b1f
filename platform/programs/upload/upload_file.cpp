// Streaming an upload into its folder.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "UploadFile.h"
#include "WriteAll.h"

namespace {
// Streams an upload through a buffer of 1 << 20 = 1048576 bytes into a temporary file, which
// Commit writes out, syncs and renames, in that order, so the final name never shows partial data.
// An object destroyed without a successful Commit removes its temporary file.
constexpr size_t kBufferBytes = 1 << 20;
std::atomic<unsigned> g_counter{0};

}  // namespace

bool IsUploadName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

UploadFile::UploadFile(const std::string& folder, const std::string& name)
    : m_temp(folder + ".nktmp-" + name + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(g_counter++)),
      m_target(folder + name) {
  m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  m_buffer.reserve(kBufferBytes);
}

UploadFile::~UploadFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_committed) ::unlink(m_temp.c_str());
}

bool UploadFile::Flush() {
  const bool ok = WriteAll(m_fd, m_buffer.data(), m_buffer.size());
  m_buffer.clear();
  return ok;
}

bool UploadFile::Write(const char* data, size_t size) {
  if (m_fd < 0) return false;
  m_size += size;
  if (m_buffer.size() + size > kBufferBytes && !Flush()) return false;
  // A chunk this large skips the buffer; bytes gathered earlier were flushed just above, since the
  // sum passed the limit, so the order holds.
  if (size >= kBufferBytes) return WriteAll(m_fd, data, size);
  m_buffer.insert(m_buffer.end(), data, data + size);
  return true;
}

bool UploadFile::Commit() {
  if (m_fd < 0 || !Flush() || ::fdatasync(m_fd) != 0) return false;
  const int fd = m_fd;
  // Cleared before the close so that the destructor cannot close the same descriptor number again.
  m_fd = -1;
  if (::close(fd) != 0) return false;
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return false;
  m_committed = true;
  return true;
}
