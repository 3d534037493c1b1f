// The event loops of the host: accepting, reading requests, answering them on the loop's thread,
// writing answers, and closing connections that idle or stall past their time; and the watch
// that moves a loop to another thread when a call on it runs long.
//
// A loop belongs to one thread at a time, its driver. Around each handler call the driver makes
// its turn counter odd; the watch (Run's thread) that finds the same odd count two checks apart
// bumps it, and from then on the loop is another thread's. The old driver learns it when its
// call ends (its compare-and-swap fails), sends its answer, reports the connection back through
// the loop's mailbox and leaves without touching the loop again.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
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
  uint32_t interest = 0;    // the epoll events asked for; 0 while not registered
  bool peerGone = false;    // reset or hung up while another thread had the request
  bool halfClosed = false;  // the peer sends no more; its answer still goes out
  Clock::time_point since;
};

// An answer made for a connection: the bytes not sent yet.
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

constexpr uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP;

}  // namespace

struct HttpServer::Loop {
  HttpServer& server;
  const size_t limit;
  int epollFd = -1;
  int mailFd = -1;  // eventfd: the mailbox holds something
  std::unordered_map<int, Connection> connections;
  uint64_t nextId = 1;
  Clock::time_point lastSweep = Clock::now();
  // Odd while the driver is in a handler call; bumped by the watch that takes the loop away.
  std::atomic<uint64_t> turn{0};
  uint64_t seenTurn = 0;  // the watch's own
  std::mutex mailMutex;
  std::vector<Finished> finished;  // from threads whose loop was taken over during their call
  std::vector<int> arrivals;       // connections accepted by other loops
  std::vector<std::pair<int, uint64_t>> unsent;  // answered this round, not yet sent

  Loop(HttpServer& s, size_t connectionLimit) : server(s), limit(connectionLimit) {}

  ~Loop() {
    for (auto& [fd, c] : connections) close(fd);
    if (epollFd >= 0) close(epollFd);
    if (mailFd >= 0) close(mailFd);
  }

  bool Open() {
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    mailFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd < 0 || mailFd < 0) return false;
    // Exclusive: a new connection wakes one loop, not all of them.
    return Watch(server.m_listenFd, EPOLLIN | EPOLLEXCLUSIVE, EPOLL_CTL_ADD) &&
           Watch(server.m_wakeFd, EPOLLIN, EPOLL_CTL_ADD) && Watch(mailFd, EPOLLIN, EPOLL_CTL_ADD);
  }

  bool Watch(int fd, uint32_t events, int op) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    return epoll_ctl(epollFd, op, fd, &e) == 0;
  }

  // The interest stays as it is from request to request: epoll is only told of a change.
  void Interest(Connection& c, uint32_t events) {
    if (c.interest == events) return;
    Watch(c.fd, events, c.interest != 0 ? EPOLL_CTL_MOD : EPOLL_CTL_ADD);
    c.interest = events;
  }

  void Unwatch(Connection& c) {
    if (c.interest != 0) epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    c.interest = 0;
  }

  void Close(Connection& c) {
    Unwatch(c);
    close(c.fd);
    connections.erase(c.fd);
    server.m_connections.fetch_sub(1, std::memory_order_relaxed);
  }

  // From any thread: an answer whose call outlived its turn, or a connection for this loop.
  void Mail(Finished f) {
    {
      std::lock_guard<std::mutex> lock(mailMutex);
      finished.push_back(std::move(f));
    }
    Ring();
  }

  void MailArrival(int fd) {
    {
      std::lock_guard<std::mutex> lock(mailMutex);
      arrivals.push_back(fd);
    }
    Ring();
  }

  void Ring() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(mailFd, &one, sizeof one);
  }

  void Adopt(int fd) {
    Connection& c = connections[fd];
    c.fd = fd;
    c.id = nextId++;
    c.since = Clock::now();
    Interest(c, kReadEvents);
  }

  // Connections go to the loops in turn, whichever loop the kernel woke for them.
  void Accept() {
    for (;;) {
      const int fd = accept4(server.m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN, or a peer that left before it was taken
      if (server.m_connections.fetch_add(1, std::memory_order_relaxed) >= limit) {
        server.m_connections.fetch_sub(1, std::memory_order_relaxed);
        close(fd);
        continue;
      }
      const int yes = 1;
      // An answer's head and body may leave in two writes; without this the second waits for a
      // delayed ACK.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      const std::vector<Loop*>& loops = server.m_loops;
      Loop* target =
          loops[server.m_nextLoop.fetch_add(1, std::memory_order_relaxed) % loops.size()];
      if (target == this)
        Adopt(fd);
      else
        target->MailArrival(fd);
    }
  }

  // Reads what the peer sent and answers it; false when this thread lost the loop.
  bool Readable(Connection& c, uint32_t events) {
    char buffer[16384];
    bool eof = false;
    for (;;) {
      const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (c.in.empty()) c.since = Clock::now();
        c.in.append(buffer, static_cast<size_t>(n));
        if (c.in.size() > kMaxRequestHead + kMaxRequestBody + sizeof buffer) break;
        // A short read took all there was; unless the peer has closed, what comes later is
        // reported by the next wait (level-triggered), so no recv is spent on EAGAIN.
        if (static_cast<size_t>(n) < sizeof buffer && !(events & (EPOLLRDHUP | EPOLLHUP))) break;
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
    if (eof) c.halfClosed = true;
    const uint64_t id = c.id;
    const int fd = c.fd;
    if (!Serve(c)) return false;
    // Nothing complete came before the end: there is nothing to answer.
    const auto it = connections.find(fd);
    if (eof && it != connections.end() && it->second.id == id && it->second.state == State::Reading)
      Close(it->second);
    return true;
  }

  Finished Answer(int fd, uint64_t id, const HttpRequest& request) {
    HttpResponse response;
    try {
      response = server.m_handler(request);
    } catch (const std::exception&) {
      response = PlainError(500);
    }
    if (request.method == "HEAD") response.headOnly = true;
    // A large body made here is sent from its own string too, not copied behind the head.
    if (!response.shared.data && response.body.size() > 2048) {
      auto text = std::make_shared<std::string>(std::move(response.body));
      response.shared.size = text->size();
      response.shared.data = std::shared_ptr<const char>(text, text->data());
      response.body.clear();
    }
    const bool keepAlive = request.WantsKeepAlive();
    return Finished{fd,
                    id,
                    SerialiseResponse(response, keepAlive, request.minorVersion == 0),
                    SendsBody(response) ? std::move(response.shared) : SharedBody(),
                    0,
                    keepAlive,
                    false};
  }

  // Answers the requests held in c's buffer one after the other while each answer goes out at
  // once; false when this thread lost the loop during a call (c is then no longer its to touch).
  bool Serve(Connection& c) {
    while (c.state == State::Reading && !c.in.empty()) {
      HttpRequest request;
      size_t consumed = 0;
      const ParseStatus status = ParseRequest(c.in, request, consumed);
      if (status == ParseStatus::Incomplete) return true;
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
      const int fd = c.fd;
      const uint64_t id = c.id;
      const uint64_t mine = turn.load(std::memory_order_relaxed);
      turn.store(mine + 1, std::memory_order_release);
      Finished f = Answer(fd, id, request);
      uint64_t expected = mine + 1;
      if (!turn.compare_exchange_strong(expected, mine + 2, std::memory_order_acq_rel)) {
        // The connection stays this thread's until it is reported back, so it may send at once.
        f.failed = !SendSome(fd, f.bytes, f.body, f.sent);
        Mail(std::move(f));
        return false;
      }
      // Sent with the others of this round: a client woken by the first answer finds the rest.
      c.state = State::Writing;
      c.out = std::move(f.bytes);
      c.outBody = std::move(f.body);
      c.sent = 0;
      c.closeAfterWrite = !KeepsAlive(f, c);
      c.since = Clock::now();
      unsent.push_back({fd, id});
      return true;
    }
    return true;
  }

  // Sends the answers made in this round; false when this thread lost the loop while serving
  // the pipelined requests that followed them (what is left stays for the next driver).
  bool Flush() {
    while (!unsent.empty()) {
      const auto [fd, id] = unsent.back();
      unsent.pop_back();
      const auto it = connections.find(fd);
      if (it == connections.end() || it->second.id != id || it->second.state != State::Writing)
        continue;
      if (Writable(it->second) && !Serve(it->second)) return false;
    }
    return true;
  }

  static bool KeepsAlive(const Finished& f, const Connection& c) {
    return f.keepAlive && !c.halfClosed;
  }

  // The answers of calls that ran on after their loop was taken over; false when this thread
  // lost the loop while serving what followed them.
  bool TakeMail() {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t r = read(mailFd, &count, sizeof count);
    std::vector<Finished> done;
    std::vector<int> fds;
    {
      std::lock_guard<std::mutex> lock(mailMutex);
      done.swap(finished);
      fds.swap(arrivals);
    }
    for (int fd : fds) Adopt(fd);
    for (size_t i = 0; i < done.size(); ++i) {
      Finished& f = done[i];
      const auto it = connections.find(f.fd);
      if (it == connections.end() || it->second.id != f.id) continue;
      Connection& c = it->second;
      if (f.failed || c.peerGone) {
        Close(c);
        continue;
      }
      const bool keep = KeepsAlive(f, c);
      if (StartWrite(c, std::move(f.bytes), std::move(f.body), f.sent, keep) && !Serve(c)) {
        // The rest goes to the thread that drives the loop now.
        for (size_t j = i + 1; j < done.size(); ++j) Mail(std::move(done[j]));
        return false;
      }
    }
    return true;
  }

  // False when c was closed.
  bool StartWrite(Connection& c, std::string bytes, SharedBody body, size_t sent, bool keep) {
    c.state = State::Writing;
    c.out = std::move(bytes);
    c.outBody = std::move(body);
    c.sent = sent;
    c.closeAfterWrite = !keep;
    c.since = Clock::now();
    return Writable(c);
  }

  // Sends more of the answer; false when c was closed.
  bool Writable(Connection& c) {
    const size_t before = c.sent;
    if (!SendSome(c.fd, c.out, c.outBody, c.sent)) {
      Close(c);
      return false;
    }
    // A slow reader is fine as long as it reads: the time-out counts from the last progress.
    if (c.sent > before) c.since = Clock::now();
    if (c.sent < c.out.size() + c.outBody.size) {
      Interest(c, EPOLLOUT);
      return true;
    }
    c.outBody = SharedBody();
    c.sent = 0;
    c.since = Clock::now();
    if (c.closeAfterWrite) {
      shutdown(c.fd, SHUT_WR);
      c.state = State::Closing;
      c.in.clear();
      c.out.clear();
      Interest(c, kReadEvents);
      return true;
    }
    // Small heads are kept for the next answer; a large inline body is not.
    if (c.out.capacity() > 4096)
      std::string().swap(c.out);
    else
      c.out.clear();
    c.state = State::Reading;
    Interest(c, kReadEvents);
    return true;
  }

  // False when this thread lost the loop.
  bool Event(int fd, uint32_t events) {
    const auto it = connections.find(fd);
    if (it == connections.end()) return true;
    Connection& c = it->second;
    if (c.state == State::Working) {
      // Another thread has the request. A reset or hang-up drops its answer, a half close still
      // gets it; level-triggered events would repeat, so the loop stops asking for them.
      if (events & (EPOLLERR | EPOLLHUP)) c.peerGone = true;
      if (events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
        c.halfClosed = true;
        Unwatch(c);
      } else {
        Interest(c, EPOLLRDHUP);  // a pipelined request waits in the socket
      }
      return true;
    }
    if (events & EPOLLERR) {
      Close(c);
      return true;
    }
    if (c.state == State::Writing) {
      if ((events & (EPOLLOUT | EPOLLHUP)) && Writable(c)) return Serve(c);
      return true;
    }
    if (c.state == State::Closing) {
      char sink[4096];
      ssize_t n;
      while ((n = recv(c.fd, sink, sizeof sink, 0)) > 0) {
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close(c);
      return true;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) return Readable(c, events);
    return true;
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

  // Runs the loop on the calling thread until the server stops or the loop is taken over.
  void Drive() {
    // A round holds few answers back, so that none waits long for the others.
    constexpr size_t kRound = 32;
    epoll_event events[256];
    while (!server.m_stop.load(std::memory_order_relaxed)) {
      if (!Flush()) return;
      const int n = epoll_wait(epollFd, events, 256, 250);
      for (int i = 0; i < n && !server.m_stop.load(std::memory_order_relaxed); ++i) {
        const int fd = events[i].data.fd;
        // The events not yet handled are reported again to the next driver (level-triggered).
        if (fd == server.m_listenFd) {
          Accept();
        } else if (fd == mailFd) {
          if (!TakeMail()) return;
        } else if (fd != server.m_wakeFd) {
          if (!Event(fd, events[i].events)) return;
        }
        if (unsent.size() >= kRound && !Flush()) return;
      }
      const auto now = Clock::now();
      if (now - lastSweep > std::chrono::milliseconds(250)) {
        Sweep();
        lastSweep = now;
      }
    }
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
  const size_t count = static_cast<size_t>(std::max(1, m_settings.loops));
  const size_t limit = ConnectionLimit();
  std::vector<std::unique_ptr<Loop>> loops;
  for (size_t i = 0; i < count; ++i) {
    loops.push_back(std::make_unique<Loop>(*this, limit));
    if (!loops.back()->Open()) {
      m_loops.clear();
      return false;
    }
    m_loops.push_back(loops.back().get());
  }
  {
    WorkerPool threads(static_cast<int>(count) + std::max(1, m_settings.workers));
    for (Loop* loop : m_loops) threads.Run([loop] { loop->Drive(); });
    // The watch: a loop whose driver is in the same call as at the last look goes to another
    // thread. Only this thread starts jobs, so HasRoom holds until its Run.
    const int turn = std::max(1, m_settings.turnMilliseconds);
    int wait = turn;
    pollfd stop{m_wakeFd, POLLIN, 0};
    while (!m_stop.load()) {
      poll(&stop, 1, wait);
      if (m_stop.load()) break;
      bool moving = false;
      for (Loop* loop : m_loops) {
        uint64_t now = loop->turn.load(std::memory_order_acquire);
        if (now != loop->seenTurn || (now & 1) != 0) moving = true;
        if ((now & 1) != 0 && now == loop->seenTurn && threads.HasRoom() &&
            loop->turn.compare_exchange_strong(now, now + 1, std::memory_order_acq_rel)) {
          ++now;
          threads.Run([loop] { loop->Drive(); });
        }
        loop->seenTurn = now;
      }
      // A quiet server is looked at seldom; the first call after a quiet spell gets a longer turn.
      wait = moving ? turn : 10 * turn;
    }
    // Stop: the drivers leave their loops, the calls in progress end, then every connection closes.
    threads.Stop();
  }
  m_loops.clear();
  loops.clear();
  close(m_listenFd);
  m_listenFd = -1;
  return true;
}

void HttpServer::Stop() {
  m_stop.store(true);
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

}  // namespace nkhost
