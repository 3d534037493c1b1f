// The table lock: a function-local static, so its one start is the language's thread-safe
// initialisation and it needs no clean-up at unload.
#include <mutex>

#include "nkframe/GlobalSection.h"

namespace {
std::mutex& Section() {
  static std::mutex section;
  return section;
}
}  // namespace

void LockGlobalSection() {
  Section().lock();
}
void UnlockGlobalSection() {
  Section().unlock();
}
