// nkhost's HTTP/1.x server: one thread watches every connection with epoll and hands complete
// requests to a pool of workers, so idle keep-alive connections hold no worker and a stop does
// not wait for them.
#pragma once
#include <atomic>
#include <functional>

#include "HttpMessage.h"

namespace nkhost {

using Handler = std::function<HttpResponse(const HttpRequest&)>;

struct ServerSettings {
  int workers = 8;
  int idleSeconds = 30;     // a keep-alive connection with no request in flight
  int requestSeconds = 10;  // to receive one whole request; an answer that the peer stops reading
};

class HttpServer {
 public:
  // Takes the listening socket (closed when Run ends).
  HttpServer(int listenFd, Handler handler, ServerSettings settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves until Stop; false when the event loop could not be set up.
  bool Run();
  // From any thread: Run closes every connection and returns once the handlers in progress end.
  void Stop();

 private:
  struct Loop;
  int m_listenFd;
  int m_wakeFd;
  Handler m_handler;
  ServerSettings m_settings;
  std::atomic<bool> m_stop{false};
};

}  // namespace nkhost
