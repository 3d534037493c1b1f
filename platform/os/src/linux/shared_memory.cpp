// Named shared memory (shm_open + mmap), for the log board the monitor reads.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nkos/NkOs.h"
#include "nkos/NkOsShm.h"
#include "posix_names.h"

namespace nkos {
namespace {
// Create makes and sizes a new object and Open attaches to an existing one; both map it shared,
// close the descriptor and return an object that owns only the mapping. The destructor unmaps but
// leaves the name, which stays until Unlink. Failures give null or false, with the reason in the
// last error.
void FailWithErrno() {
  SetLastError(FromErrno(errno));
}
}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(std::string_view name, size_t size) {
  const std::string sysName = detail::PosixObjectName(name);
  if (sysName.empty() || size == 0) {
    SetLastError(87);
    return nullptr;
  }
  // O_EXCL ensures that the object removed on failure below is one this call made, not another
  // process's.
  const int fd = ::shm_open(sysName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    FailWithErrno();  // EEXIST: 183
    return nullptr;
  }
  // ftruncate zero-fills; a failure leaves no half-made object behind.
  void* data = MAP_FAILED;
  // The object starts with length 0, so it must be sized before its pages can be used.
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
    data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (data == MAP_FAILED) {
    // The error is recorded first, because close and shm_unlink may overwrite errno.
    FailWithErrno();
    ::close(fd);
    ::shm_unlink(sysName.c_str());
    return nullptr;
  }
  ::close(fd);
  // The mapping stays valid after its descriptor is closed.
  return std::unique_ptr<SharedMemory>(new SharedMemory(data, size));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, bool readOnly) {
  const std::string sysName = detail::PosixObjectName(name);
  if (sysName.empty()) {
    SetLastError(87);
    return nullptr;
  }
  const int fd = ::shm_open(sysName.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0);
  if (fd < 0) {
    FailWithErrno();
    return nullptr;
  }
  struct stat st {};
  void* data = MAP_FAILED;
  // The length comes from the object itself, so callers need not know the size it was created
  // with.
  if (::fstat(fd, &st) != 0) {
    FailWithErrno();
  } else if (st.st_size <= 0) {
    SetLastError(87);  // created but not sized yet, or not ours
  } else {
    data = ::mmap(nullptr, static_cast<size_t>(st.st_size),
                  readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) FailWithErrno();
  }
  ::close(fd);
  // Each failing branch has set its own error and left data at MAP_FAILED, so the descriptor is
  // closed once for all outcomes.
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(data, static_cast<size_t>(st.st_size)));
}

// Removes only the name: existing mappings keep working, and the name is free for a new Create.
bool SharedMemory::Unlink(std::string_view name) {
  const std::string sysName = detail::PosixObjectName(name);
  if (sysName.empty()) {
    SetLastError(87);
    return false;
  }
  if (::shm_unlink(sysName.c_str()) != 0) {
    FailWithErrno();
    return false;
  }
  return true;
}

SharedMemory::~SharedMemory() {
  if (m_data != nullptr) ::munmap(m_data, m_size);
}
}  // namespace nkos
