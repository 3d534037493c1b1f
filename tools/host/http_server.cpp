// The event loop of the host: accepting, reading requests, handing them to the workers, writing
// answers, and closing connections that idle or stall past their time.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "HttpServer.h"
#include "RequestParser.h"
#include "WorkerPool.h"

namespace nkhost {
namespace {

using Clock = std::chrono::steady_clock;

// Closing: the last answer is out and our side shut; what the peer still sends is read and
// dropped until it closes, so that a close with unread bytes does not reset the connection and
// destroy the answer before the peer has read it.
enum class State { Reading, Working, Writing, Closing };

struct Connection {
  int fd = -1;
  uint64_t id = 0;
  State state = State::Reading;
  std::string in;
  std::string out;
  SharedBody outBody;  // sent after out
  size_t sent = 0;     // of out and outBody together
  bool closeAfterWrite = false;
  bool watched = false;     // registered with epoll
  bool peerGone = false;    // reset or hung up while a worker had the request
  bool halfClosed = false;  // the peer sends no more; its answer still goes out
  Clock::time_point since;
};

// What a worker hands back: the answer bytes it could not send at once.
struct Finished {
  int fd;
  uint64_t id;
  std::string bytes;
  SharedBody body;  // after bytes
  size_t sent;
  bool keepAlive;
  bool failed;  // the peer went away while sending
};

// Sends what the socket takes now of head and then body, from `sent` on; false when the peer
// is gone. Both go out in one call, so a shared body is never copied into the head's buffer.
bool SendSome(int fd, const std::string& head, const SharedBody& body, size_t& sent) {
  const size_t total = head.size() + body.size;
  while (sent < total) {
    iovec parts[2];
    int count = 0;
    if (sent < head.size()) {
      parts[count++] = {const_cast<char*>(head.data()) + sent, head.size() - sent};
      if (body.size > 0) parts[count++] = {const_cast<char*>(body.data.get()), body.size};
    } else {
      parts[count++] = {const_cast<char*>(body.data.get()) + (sent - head.size()), total - sent};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

size_t ConnectionLimit() {
  rlimit limit{};
  size_t n = 4096;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < n + 64)
    n = limit.rlim_cur > 128 ? static_cast<size_t>(limit.rlim_cur) - 64 : 64;
  return n;
}

HttpResponse PlainError(int status) {
  HttpResponse r;
  r.status = status;
  r.Set("Content-Type", "text/plain; charset=utf-8");
  r.body = std::string(StatusText(status)) + "\n";
  return r;
}

}  // namespace

struct HttpServer::Loop {
  HttpServer& server;
  int epollFd = -1;
  WorkerPool pool;
  std::unordered_map<int, Connection> connections;
  uint64_t nextId = 1;
  size_t limit = ConnectionLimit();
  std::mutex finishedMutex;
  std::vector<Finished> finished;

  explicit Loop(HttpServer& s) : server(s), pool(s.m_settings.workers) {}

  void Watch(int fd, uint32_t events, int op) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    epoll_ctl(epollFd, op, fd, &e);
  }

  void Watch(Connection& c, uint32_t events) {
    Watch(c.fd, events, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD);
    c.watched = true;
  }

  void Unwatch(Connection& c) {
    if (c.watched) epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    c.watched = false;
  }

  void Close(Connection& c) {
    Unwatch(c);
    close(c.fd);
    connections.erase(c.fd);
  }

  void Accept() {
    for (;;) {
      const int fd = accept4(server.m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN, or a peer that left before it was taken
      if (connections.size() >= limit) {
        close(fd);
        continue;
      }
      const int yes = 1;
      // An answer's head and body may leave in two writes; without this the second waits for a
      // delayed ACK.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      Connection& c = connections[fd];
      c.fd = fd;
      c.id = nextId++;
      c.since = Clock::now();
      Watch(c, EPOLLIN | EPOLLRDHUP);
    }
  }

  void Readable(Connection& c) {
    char buffer[16384];
    bool eof = false;
    for (;;) {
      const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (c.in.empty()) c.since = Clock::now();
        c.in.append(buffer, static_cast<size_t>(n));
        if (c.in.size() > kMaxRequestHead + kMaxRequestBody + sizeof buffer) break;
      } else if (n == 0) {
        eof = true;
        break;
      } else if (errno == EINTR) {
        continue;
      } else {
        if (errno != EAGAIN && errno != EWOULDBLOCK) eof = true;
        break;
      }
    }
    if (!Dispatch(c) && eof) Close(c);
  }

  // Starts the next request held in the buffer; false when there is none (yet).
  bool Dispatch(Connection& c) {
    if (c.state != State::Reading || c.in.empty()) return false;
    HttpRequest request;
    size_t consumed = 0;
    const ParseStatus status = ParseRequest(c.in, request, consumed);
    if (status == ParseStatus::Incomplete) return false;
    if (status != ParseStatus::Complete) {
      const int code = status == ParseStatus::Unsupported ? 501
                       : status == ParseStatus::TooLarge  ? 413
                                                          : 400;
      c.in.clear();
      StartWrite(c, SerialiseResponse(PlainError(code), false, false), SharedBody(), 0, false);
      return true;
    }
    c.in.erase(0, consumed);
    c.state = State::Working;
    // Nothing more is read until this answer is out (pipelined requests wait in the buffer).
    Watch(c, EPOLLRDHUP);
    const int fd = c.fd;
    const uint64_t id = c.id;
    pool.Post([this, fd, id, request = std::move(request)]() mutable { Work(fd, id, request); });
    return true;
  }

  void Work(int fd, uint64_t id, HttpRequest& request) {
    HttpResponse response;
    try {
      response = server.m_handler(request);
    } catch (const std::exception&) {
      response = PlainError(500);
    }
    if (request.method == "HEAD") response.headOnly = true;
    const bool keepAlive = request.WantsKeepAlive();
    Finished f{fd,
               id,
               SerialiseResponse(response, keepAlive, request.minorVersion == 0),
               SendsBody(response) ? std::move(response.shared) : SharedBody(),
               0,
               keepAlive,
               false};
    // The connection is this worker's until it reports back, so it may send at once.
    f.failed = !SendSome(fd, f.bytes, f.body, f.sent);
    {
      std::lock_guard<std::mutex> lock(finishedMutex);
      finished.push_back(std::move(f));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(server.m_wakeFd, &one, sizeof one);
  }

  void TakeFinished() {
    std::vector<Finished> done;
    {
      std::lock_guard<std::mutex> lock(finishedMutex);
      done.swap(finished);
    }
    for (Finished& f : done) {
      const auto it = connections.find(f.fd);
      if (it == connections.end() || it->second.id != f.id) continue;
      Connection& c = it->second;
      if (f.failed || c.peerGone) {
        Close(c);
        continue;
      }
      StartWrite(c, std::move(f.bytes), std::move(f.body), f.sent, f.keepAlive && !c.halfClosed);
    }
  }

  void StartWrite(Connection& c, std::string bytes, SharedBody body, size_t sent, bool keepAlive) {
    c.state = State::Writing;
    c.out = std::move(bytes);
    c.outBody = std::move(body);
    c.sent = sent;
    c.closeAfterWrite = !keepAlive;
    c.since = Clock::now();
    Writable(c);
  }

  void Writable(Connection& c) {
    const size_t before = c.sent;
    if (!SendSome(c.fd, c.out, c.outBody, c.sent)) {
      Close(c);
      return;
    }
    // A slow reader is fine as long as it reads: the time-out counts from the last progress.
    if (c.sent > before) c.since = Clock::now();
    if (c.sent < c.out.size() + c.outBody.size) {
      Watch(c, EPOLLOUT);
      return;
    }
    c.outBody = SharedBody();
    if (c.closeAfterWrite) {
      shutdown(c.fd, SHUT_WR);
      c.state = State::Closing;
      c.since = Clock::now();
      c.in.clear();
      c.out.clear();
      Watch(c, EPOLLIN | EPOLLRDHUP);
      return;
    }
    c.out.clear();
    c.out.shrink_to_fit();
    c.sent = 0;
    c.state = State::Reading;
    c.since = Clock::now();
    Watch(c, EPOLLIN | EPOLLRDHUP);
    Dispatch(c);
  }

  void Event(int fd, uint32_t events) {
    const auto it = connections.find(fd);
    if (it == connections.end()) return;
    Connection& c = it->second;
    if (c.state == State::Working) {
      // Stop watching a peer that hung up while its request runs (level-triggered events would
      // repeat); a reset or hang-up drops the answer, a half close still gets it.
      if (events & (EPOLLERR | EPOLLHUP)) c.peerGone = true;
      if (events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
        c.halfClosed = true;
        Unwatch(c);
      }
      return;
    }
    if (events & EPOLLERR) {
      Close(c);
      return;
    }
    if (c.state == State::Writing) {
      if (events & (EPOLLOUT | EPOLLHUP)) Writable(c);
      return;
    }
    if (c.state == State::Closing) {
      char sink[4096];
      ssize_t n;
      while ((n = recv(c.fd, sink, sizeof sink, 0)) > 0) {
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close(c);
      return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) Readable(c);
  }

  void Sweep() {
    const auto now = Clock::now();
    const auto idle = std::chrono::seconds(server.m_settings.idleSeconds);
    const auto busy = std::chrono::seconds(server.m_settings.requestSeconds);
    std::vector<int> expired;
    for (auto& [fd, c] : connections) {
      const auto age = now - c.since;
      if ((c.state == State::Reading && c.in.empty() && age > idle) ||
          (c.state == State::Reading && !c.in.empty() && age > busy) ||
          (c.state == State::Writing && age > busy) ||
          (c.state == State::Closing && age > std::chrono::seconds(2)))
        expired.push_back(fd);
    }
    for (int fd : expired) Close(connections.at(fd));
  }

  bool Run() {
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return false;
    Watch(server.m_listenFd, EPOLLIN, EPOLL_CTL_ADD);
    Watch(server.m_wakeFd, EPOLLIN, EPOLL_CTL_ADD);
    epoll_event events[256];
    auto lastSweep = Clock::now();
    while (!server.m_stop.load()) {
      const int n = epoll_wait(epollFd, events, 256, 250);
      for (int i = 0; i < n && !server.m_stop.load(); ++i) {
        const int fd = events[i].data.fd;
        if (fd == server.m_listenFd) {
          Accept();
        } else if (fd == server.m_wakeFd) {
          uint64_t count = 0;
          [[maybe_unused]] ssize_t r = read(server.m_wakeFd, &count, sizeof count);
          TakeFinished();
        } else {
          Event(fd, events[i].events);
        }
      }
      if (Clock::now() - lastSweep > std::chrono::milliseconds(250)) {
        Sweep();
        lastSweep = Clock::now();
      }
    }
    // Stop: no new connection, the handlers in progress finish, every connection closes.
    close(server.m_listenFd);
    server.m_listenFd = -1;
    pool.Stop();
    for (auto& [fd, c] : connections) close(fd);
    connections.clear();
    close(epollFd);
    return true;
  }
};

HttpServer::HttpServer(int listenFd, Handler handler, ServerSettings settings)
    : m_listenFd(listenFd),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_handler(std::move(handler)),
      m_settings(settings) {}

HttpServer::~HttpServer() {
  if (m_listenFd >= 0) close(m_listenFd);
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool HttpServer::Run() {
  if (m_wakeFd < 0 || m_listenFd < 0) return false;
  Loop loop(*this);
  return loop.Run();
}

void HttpServer::Stop() {
  m_stop.store(true);
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

}  // namespace nkhost
