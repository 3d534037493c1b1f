// LoopbackHttpServer on cpp-httplib: one listening thread, httplib's worker pool for requests.
#include "nkfcu/testkit/LoopbackHttpServer.h"

#include <httplib.h>

#include <strings.h>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace nktest {

// Serves scripted answers on the loopback address and records what clients sent. Every method is
// routed to Impl::Handle, which runs on worker threads, while the test thread calls SetAnswer,
// Requests and Stop. One mutex guards the answers, the record and the stopping flag that these
// threads share. Stop sets the flag, wakes delayed handlers, stops the server and joins the
// listening thread, in that order.
std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
      values.push_back(value);
  return values;
}

struct LoopbackHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::string, HttpAnswer> answers;
  std::vector<RecordedRequest> requests;

  void Handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec{req.method, req.target, {}, req.body, req.remote_port};
    for (const auto& [key, value] : req.headers) rec.headers.emplace_back(key, value);
    HttpAnswer answer;
    bool found = false;
    {
      std::unique_lock lock(mutex);
      // Recorded before the delay, so a test can see a request that is still stalled.
      requests.push_back(std::move(rec));
      if (auto it = answers.find(req.path); it != answers.end()) {
        // Handle works on a copy, so a later SetAnswer cannot change an answer in progress.
        answer = it->second;
        found = true;
      }
      // The wait releases the mutex, so other requests go on meanwhile. The predicate ignores
      // spurious wakeups and ends the wait at once if the server is already stopping.
      if (answer.delay.count() > 0) wake.wait_for(lock, answer.delay, [this] { return stopping; });
    }
    if (!found) {
      res.status = 404;
      return;
    }
    res.status = answer.status;
    for (const auto& [key, value] : answer.headers) res.set_header(key, value);
    if (!answer.redirectTo.empty()) res.set_header("Location", answer.redirectTo);
    if (answer.generatedBytes > 0) {
      res.set_content_provider(answer.generatedBytes, answer.contentType,
                               [](size_t, size_t length, httplib::DataSink& sink) {
                                 // The library calls again with the length still to send: 150000
                                 // bytes go out as 65536, 65536 and 18928.
                                 const std::string chunk(std::min<size_t>(length, 65536), 'x');
                                 return sink.write(chunk.data(), chunk.size());
                               });
    } else {
      res.set_content(answer.body, answer.contentType);
    }
  }
};

LoopbackHttpServer::LoopbackHttpServer() : m_impl(std::make_unique<Impl>()) {
  // The handlers and the thread capture the Impl address, which stays fixed on the heap.
  Impl* impl = m_impl.get();
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  // HEAD requests reach the GET handler.
  impl->server.Get(".*", handler);
  impl->server.Post(".*", handler);
  impl->server.Put(".*", handler);
  impl->server.Delete(".*", handler);
  impl->server.Patch(".*", handler);
  impl->server.Options(".*", handler);
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  // No thread runs yet, so throwing here leaves nothing to join.
  if (impl->port <= 0) throw std::runtime_error("LoopbackHttpServer: cannot bind 127.0.0.1");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  // A stop() before the accept loop runs would be lost and the join would never return.
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer() {
  Stop();
}

uint16_t LoopbackHttpServer::Port() const {
  return static_cast<uint16_t>(m_impl->port);
}

void LoopbackHttpServer::SetAnswer(const std::string& path, HttpAnswer answer) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->answers[path] = std::move(answer);
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->requests;
}

void LoopbackHttpServer::Stop() {
  {
    std::lock_guard lock(m_impl->mutex);
    // Set under the mutex, or a handler between its check and its sleep would miss the wakeup and
    // sit out the whole delay.
    m_impl->stopping = true;
  }
  m_impl->wake.notify_all();
  m_impl->server.stop();
  // Joinable only the first time, so the destructor may call Stop again after the test did.
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

}  // namespace nktest
