// Threads started on demand over one queue of jobs (see WorkerPool.h).
#include "WorkerPool.h"

#include <algorithm>

namespace nkhost {

WorkerPool::WorkerPool(int maxThreads)
    : m_maxThreads(static_cast<size_t>(std::max(1, maxThreads))) {}

WorkerPool::~WorkerPool() {
  Stop();
}

bool WorkerPool::HasRoom() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_stopping && (m_idle > m_jobs.size() || m_threads.size() < m_maxThreads);
}

void WorkerPool::Run(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopping) return;
  m_jobs.push_back(std::move(job));
  if (m_idle >= m_jobs.size())
    m_wake.notify_one();
  else
    m_threads.emplace_back([this] { Work(); });
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_jobs.clear();
  }
  m_wake.notify_all();
  // No thread starts once m_stopping is set, so the list no longer changes.
  for (std::thread& t : m_threads)
    if (t.joinable()) t.join();
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    ++m_idle;
    m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
    --m_idle;
    if (m_stopping) return;
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace nkhost
