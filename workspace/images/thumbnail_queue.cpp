// The thumbnail program runs beside the store, never inside it: it decodes bytes that callers
// sent. One process per picture, at most as many at once as the machine has cores; pictures
// beyond that wait in line in this process, and a picture already waiting is not queued twice.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "images/PrjImages.h"
#include "nkcore/process.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsProcess.h"

namespace nkworkspace {
namespace {

// A picture the program cannot finish in this time is given up (it is stopped).
constexpr uint32_t kThumbnailTimeoutMs = 120000;

struct ThumbnailQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> waiting;
  unsigned workers = 0;
  unsigned maxWorkers = std::max(1u, std::thread::hardware_concurrency());
};

ThumbnailQueue& TheQueue() {
  static auto* queue = new ThumbnailQueue;  // never destroyed: workers may outlive main
  return *queue;
}

void RunThumbnails(const std::string& picture) {
  const std::string program = nkos::ToOsPath(nkGetInstallPath()) + "NorkaServices";
  int exitCode = 0;
  if (!nkos::RunAndWait({program, {"CreateThumbnail", picture}, ""}, kThumbnailTimeoutMs,
                        &exitCode) ||
      exitCode != 0) {
    nkos::DebugOutput("thumbnails of " + picture + ": " + program + " failed, error " +
                      std::to_string(nkos::GetLastError()) + ", exit " + std::to_string(exitCode));
  }
}

void Work(ThumbnailQueue* q) {
  std::unique_lock lock(q->mutex);
  while (!q->waiting.empty()) {
    std::string picture = std::move(q->waiting.front());
    q->waiting.pop_front();
    lock.unlock();
    RunThumbnails(picture);
    lock.lock();
  }
  --q->workers;
}

}  // namespace

void QueueThumbnails(const std::u16string& picturePath) {
  ThumbnailQueue& q = TheQueue();
  std::string picture = nkos::ToOsPath(picturePath);
  std::lock_guard lock(q.mutex);
  if (std::find(q.waiting.begin(), q.waiting.end(), picture) != q.waiting.end()) return;
  q.waiting.push_back(std::move(picture));
  if (q.workers >= q.maxWorkers) return;
  try {
    std::thread(Work, &q).detach();
    ++q.workers;
  } catch (const std::system_error&) {
    // The picture waits for the next worker that a later save starts; reads fall back to it.
    nkos::DebugOutput("thumbnails: cannot start a worker thread");
  }
}

}  // namespace nkworkspace
