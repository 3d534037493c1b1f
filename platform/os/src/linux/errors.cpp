// Thread-local last error and the mapping of errno values onto Win32-style error numbers, so
// callers' messages ("error 0x%X") and checks ("2 or 3 means not found") keep their meaning.
#include <cerrno>

#include "nkos/NkOs.h"

namespace nkos {
namespace {
thread_local uint32_t t_lastError = 0;
// Marks an errno without a Win32 counterpart; never collides with a Win32 code.
constexpr uint32_t kCustomerBit = 0x20000000;
}  // namespace

uint32_t GetLastError() {
  return t_lastError;
}

void SetLastError(uint32_t code) {
  t_lastError = code;
}

uint32_t FromErrno(int e) {
  switch (e) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
    case EAGAIN:
      return 8;
    case EROFS:
      return 19;
    case EBUSY:
    case ETXTBSY:
      return 32;
    case EINVAL:
    case ESRCH:
      return 87;
    case ENOSPC:
    case EDQUOT:
      return 112;
    case ENOTEMPTY:
      return 145;
    case EEXIST:
      return 183;
    case ENOEXEC:
      return 193;
    case ENAMETOOLONG:
      return 206;
    case EIO:
      return 1117;
    default:
      return kCustomerBit + static_cast<uint32_t>(e);
  }
}
}  // namespace nkos
