// Random bytes from the kernel (getrandom), for keys, salts and capabilities.
#include <sys/random.h>

#include <cerrno>

#include "nkos/NkOs.h"

namespace nkos {
bool RandomBytes(void* out, size_t bytes) {
  auto* p = static_cast<unsigned char*>(out);
  while (bytes > 0) {
    // Flags 0: waits for the kernel pool at boot instead of answering weak bytes.
    const ssize_t n = ::getrandom(p, bytes, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(FromErrno(errno));
      return false;
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace nkos
