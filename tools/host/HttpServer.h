// nkhost's HTTP/1.x server: a few event loops (nkhost runs one per CPU) share the connections, and
// each loop's thread answers its requests itself, so a cached tile costs no hand-off between
// threads. A call that outlasts its turn (a tile being built, a slow query) keeps its thread and
// another thread takes the loop over, so it never holds up the loop's other connections; idle
// keep-alive connections hold no thread, and a stop does not wait for them. The answers of one
// round of events go out together, so that a client's thread woken by one finds the others.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "HttpMessage.h"

namespace nkhost {

using Handler = std::function<HttpResponse(const HttpRequest&)>;

struct ServerSettings {
  int loops = 1;             // event loops, each on its own thread
  int workers = 8;           // threads in long calls at once, beyond the loops' own
  int idleSeconds = 30;      // a keep-alive connection with no request in flight
  int requestSeconds = 10;   // to receive one whole request; an answer that the peer stops reading
  int turnMilliseconds = 2;  // a call running past one to two of these hands its loop over
};

class HttpServer {
 public:
  // Takes the listening socket (closed when Run ends).
  HttpServer(int listenFd, Handler handler, ServerSettings settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves until Stop; false when the event loops could not be set up.
  bool Run();
  // From any thread: Run closes every connection and returns once the handlers in progress end.
  void Stop();

 private:
  struct Loop;
  int m_listenFd;
  int m_wakeFd;  // readable from Stop on, never read: every loop and the watcher see it
  Handler m_handler;
  ServerSettings m_settings;
  std::atomic<bool> m_stop{false};
  std::vector<Loop*> m_loops;
  std::atomic<size_t> m_nextLoop{0};     // the loop that takes the next accepted connection
  std::atomic<size_t> m_connections{0};  // open over all loops
};

}  // namespace nkhost
