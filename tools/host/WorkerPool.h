// Threads for the server's event loops and for the handler calls that outlast their turn on a
// loop: started when a job finds no idle thread, parked after it, up to a cap.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nkhost {

class WorkerPool {
 public:
  explicit WorkerPool(int maxThreads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Whether Run finds a thread now: an idle one, or room for one more under the cap. Stays true
  // until the next Run when only one thread posts jobs.
  bool HasRoom();
  // Runs job on an idle thread, or on a new one (past the cap too: callers ask HasRoom first).
  void Run(std::function<void()> job);
  // Drops the jobs not yet started and joins the threads once their current job is done.
  void Stop();

 private:
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  size_t m_idle = 0;  // threads waiting for a job
  size_t m_maxThreads;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace nkhost
