// The unload's clean-up list. The list itself is never destroyed (a registration during process
// exit must find it); a function-local runner made at the first registration runs it, so the
// runtime runs the list before destroying any static that was complete at that moment.
// It lives in static storage and gives its heap back once the unload has run: after dlclose
// nothing of this library points at the heap any more, so anything kept would be a leak.
#include <mutex>
#include <new>
#include <vector>

#include "nkframe/Cleanups.h"

namespace nkframe {
namespace {
struct CleanupList {
  std::mutex mutex;
  std::vector<CleanupFn> fns;
  bool unloading = false;
};

CleanupList& List() {
  alignas(CleanupList) static unsigned char storage[sizeof(CleanupList)];
  static CleanupList* list = new (storage) CleanupList;
  return *list;
}

void RunList(bool unloading) {
  CleanupList& list = List();
  for (;;) {
    CleanupFn fn;
    {
      std::lock_guard<std::mutex> hold(list.mutex);
      if (unloading) list.unloading = true;
      if (list.fns.empty()) {
        if (list.unloading) std::vector<CleanupFn>().swap(list.fns);
        return;
      }
      fn = list.fns.back();
      list.fns.pop_back();
    }
    fn();  // outside the mutex: a clean-up may register another
  }
}

struct UnloadRunner {
  ~UnloadRunner() { RunList(true); }
};
}  // namespace

void RegisterCleanup(CleanupFn fn) {
  if (fn == nullptr) return;
  static UnloadRunner runner;
  CleanupList& list = List();
  {
    std::lock_guard<std::mutex> hold(list.mutex);
    if (!list.unloading) {
      list.fns.push_back(fn);
      return;
    }
  }
  fn();
}

void RunCleanups() {
  RunList(false);
}
}  // namespace nkframe
