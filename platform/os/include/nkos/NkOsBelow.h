// OS layer: files below a root folder, reached without following a symbolic link anywhere below
// the root, so that a link planted inside the root can lead neither a read nor a write out of it.
// The root itself is taken as given (an installation may well put it behind a link).
//
// `relative` is '/'-separated below the root: a leading '/', an empty, "." or ".." component fails
// with 161; a symbolic link met on the way (a folder or the file itself) fails with 1921. A file
// written replaces a link of its name, never what the link points to.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nkos/NkOsFile.h"

namespace nkos {
// As ReadWholeFile: regular files only, at most maxBytes.
NKFCU_API bool ReadWholeFileBelow(std::string_view root, std::string_view relative, Buffer& out,
                                  uint64_t maxBytes);
// As WriteFileAtomic (temporary name in the same folder, renamed over the target); the folder
// must exist.
NKFCU_API bool WriteFileAtomicBelow(std::string_view root, std::string_view relative,
                                    const void* data, size_t size, bool durable,
                                    uint32_t mode = 0644);
// Makes every missing folder of `relative`; true when they all exist as real folders.
NKFCU_API bool MakeDirsBelow(std::string_view root, std::string_view relative);
// Removes a file (or a link, never its target); a folder fails with 5.
NKFCU_API bool DeleteFileBelow(std::string_view root, std::string_view relative);
// The names of the regular files (not links, not folders) in the folder `relative` ("" for the
// root itself), in no particular order.
NKFCU_API bool ListFilesBelow(std::string_view root, std::string_view relative,
                              std::vector<std::string>& names);

// A root folder opened once, for reads below it that resolve only the path below the root (a
// read per cached answer). A root removed and made again is opened again when a read finds
// nothing. Safe for many threads.
class NKFCU_API HeldRoot {
 public:
  explicit HeldRoot(std::string root);
  ~HeldRoot();
  HeldRoot(const HeldRoot&) = delete;
  HeldRoot& operator=(const HeldRoot&) = delete;
  // As ReadWholeFileBelow(root, relative, out, maxBytes).
  bool ReadWholeFile(std::string_view relative, Buffer& out, uint64_t maxBytes);
  // As WriteFileAtomicBelow(root, relative, ...): a store per built answer.
  bool WriteFileAtomic(std::string_view relative, const void* data, size_t size, bool durable,
                       uint32_t mode = 0644);

 private:
  int Reopen(int seen);
  std::string m_root;
  std::atomic<int> m_fd{-1};
  std::mutex m_reopen;
  std::vector<int> m_retired;  // replaced descriptors, still possibly in use: closed at the end
};

// An existing regular file below a root, open for reading and appending (never created, never
// through a link): for a file that grows by records and is replaced whole now and then. Inode
// and size are those of the open file at Open; every write goes to its end.
class NKFCU_API AppendFileBelow {
 public:
  AppendFileBelow() = default;
  ~AppendFileBelow();
  AppendFileBelow(const AppendFileBelow&) = delete;
  AppendFileBelow& operator=(const AppendFileBelow&) = delete;
  bool Open(std::string_view root, std::string_view relative);
  // True when relative still names the open file (not replaced, not removed); Size is re-read.
  // For a file kept open from one append to the next.
  bool StillNamed(std::string_view root, std::string_view relative);
  uint64_t Device() const { return m_device; }
  uint64_t Inode() const { return m_inode; }
  uint64_t Size() const { return m_size; }
  bool ReadAll(Buffer& out, uint64_t maxBytes) const;
  // Reads size bytes from offset into out (resized); false when fewer are there.
  bool ReadAt(uint64_t offset, size_t size, std::vector<uint8_t>& out) const;
  bool Truncate(uint64_t size);  // cuts a torn tail; Size follows
  bool Append(const void* data, size_t size);

 private:
  int m_fd = -1;
  uint64_t m_device = 0, m_inode = 0, m_size = 0;
};
}  // namespace nkos
