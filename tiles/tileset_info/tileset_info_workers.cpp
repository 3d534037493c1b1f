// Worker threads of the statistics jobs and their end at unload.
#include "tileset_info/TilesetInfoWorkers.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "nkframe/Cleanups.h"
#include "tileset_info/TilesetInfoTable.h"

namespace nktiles {
namespace {
// done is shared with the thread's own lambda, which sets it after the body, so joining a thread
// whose flag is set hardly waits.
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};
// The mutex guards the list and cleanupRegistered; the atomics below are read without it.
struct Workers {
  std::mutex mutex;
  std::list<Worker> running;
  bool cleanupRegistered = false;
};
// Never destroyed by the runtime: a joinable std::thread destroyed at exit would end the process.
Workers& TheWorkers() {
  static Workers* workers = new Workers;
  return *workers;
}

std::atomic<bool> g_stopping{false};
std::atomic<uint64_t> g_started{0};
std::atomic<void (*)(int64_t)> g_rowHook{nullptr};

// Joins the threads that have finished; called with the mutex held.
void ReapFinished(std::list<Worker>& running) {
  for (auto it = running.begin(); it != running.end();) {
    if (it->done->load()) {
      // A joinable std::thread must be joined before erase destroys it, or std::terminate runs.
      it->thread.join();
      it = running.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

// body must not throw, or the process ends. False with *error at 0 means the workers are stopping;
// when the thread cannot be created, *error holds the system's code.
bool StartTilesetInfoWorker(std::function<void()> body, int* error) {
  *error = 0;
  Workers& workers = TheWorkers();
  std::lock_guard<std::mutex> hold(workers.mutex);
  if (g_stopping.load()) return false;
  if (!workers.cleanupRegistered) {
    nkframe::RegisterCleanup(&StopTilesetInfoWorkers);
    workers.cleanupRegistered = true;
  }
  ReapFinished(workers.running);
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers.running.push_back({std::move(thread), done});
  } catch (const std::system_error& e) {
    *error = e.code().value();
    return false;
  }
  ++g_started;
  return true;
}

bool TilesetInfoStopping() {
  return g_stopping.load();
}

void StopTilesetInfoWorkers() {
  Workers& workers = TheWorkers();
  std::list<Worker> all;
  {
    std::lock_guard<std::mutex> hold(workers.mutex);
    g_stopping.store(true);
    // Taken out under the mutex but joined outside it: a start that comes meanwhile is refused at
    // once by g_stopping instead of waiting for the joins.
    all.swap(workers.running);
    workers.cleanupRegistered = false;
  }
  for (Worker& w : all) w.thread.join();
  // Cleared after the joins, so none of the joined workers can put a result back; only then may
  // new jobs start.
  ClearTilesetInfoTable();
  g_stopping.store(false);
}

uint64_t TilesetInfoWorkersStarted() {
  return g_started.load();
}

void SetTilesetInfoRowHook(void (*hook)(int64_t)) {
  g_rowHook.store(hook);
}

void RunTilesetInfoRowHook(int64_t rowsDone) {
  if (void (*hook)(int64_t) = g_rowHook.load()) hook(rowsDone);
}
}  // namespace nktiles
