// The host's HTTP server under handlers that block until the test lets them go: a long call on
// one event loop must not hold up the loop's other connections, pipelined requests behind it keep
// their order, and a stop waits for the call instead of cutting it off.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "ListenSocket.h"

namespace {

using namespace std::chrono_literals;

// A gate that "/slow" requests wait at until the test opens it (or 20 s pass, so that a failing
// test still ends).
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait_for(lock, 20s, [this] { return m_open; });
  }
  bool WaitForArrivals(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_waiting >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_waiting = 0;
  bool m_open = false;
};

// A server on one loop, so that every connection shares it, answering "/slow" after the gate
// opens, "/nap..." after a few milliseconds and anything else at once, each with its path.
class OneLoopServer {
 public:
  OneLoopServer() {
    std::string error;
    const int fd = nkhost::OpenListenSocket(0, m_port, error);
    if (fd < 0) throw std::runtime_error(error);
    nkhost::ServerSettings settings;
    settings.loops = 1;
    settings.workers = 4;
    m_server = std::make_unique<nkhost::HttpServer>(
        fd,
        [this](const nkhost::HttpRequest& r) {
          if (r.path == "/slow") gate.Arrive();
          // Longer than a turn: the loop changes hands.
          if (r.path.rfind("/nap", 0) == 0) std::this_thread::sleep_for(5ms);
          nkhost::HttpResponse response;
          response.Set("Content-Type", "text/plain");
          response.body = r.path;
          return response;
        },
        settings);
    m_run = std::async(std::launch::async, [this] { return m_server->Run(); });
  }
  ~OneLoopServer() {
    gate.Open();
    m_server->Stop();
    if (m_run.valid()) m_run.wait();
  }
  int Port() const { return m_port; }
  nkhost::HttpServer& Server() { return *m_server; }
  std::future<bool>& Running() { return m_run; }

  Gate gate;

 private:
  int m_port = 0;
  std::unique_ptr<nkhost::HttpServer> m_server;
  std::future<bool> m_run;
};

// A blocking client socket whose reads give up after 10 s.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// Reads until `answers` whole answers with plain-text bodies have come (or the peer closes or
// the time-out passes) and gives their bodies joined by '|'.
std::string ReadBodies(int fd, int answers) {
  std::string in, bodies;
  char buffer[4096];
  for (int got = 0; got < answers;) {
    const size_t head = in.find("\r\n\r\n");
    const size_t length = in.find("Content-Length: ");
    if (head != std::string::npos && length != std::string::npos && length < head) {
      const size_t size = std::stoul(in.substr(length + 16));
      if (in.size() >= head + 4 + size) {
        if (!bodies.empty()) bodies += '|';
        bodies += in.substr(head + 4, size);
        in.erase(0, head + 4 + size);
        ++got;
        continue;
      }
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    in.append(buffer, static_cast<size_t>(n));
  }
  return bodies;
}

TEST(HttpServer, LongCallDoesNotHoldUpTheLoopsOtherConnections) {
  OneLoopServer server;
  const int slow = Connect(server.Port());
  const int fast = Connect(server.Port());
  ASSERT_GE(slow, 0);
  ASSERT_GE(fast, 0);
  Send(slow, Get("/slow"));
  ASSERT_TRUE(server.gate.WaitForArrivals(1));
  // The loop's first thread is still in the call: another must have taken the loop over.
  Send(fast, Get("/a"));
  EXPECT_EQ(ReadBodies(fast, 1), "/a");
  Send(fast, Get("/b"));
  EXPECT_EQ(ReadBodies(fast, 1), "/b");
  server.gate.Open();
  EXPECT_EQ(ReadBodies(slow, 1), "/slow");
  // Both connections stay open for more.
  Send(slow, Get("/c"));
  EXPECT_EQ(ReadBodies(slow, 1), "/c");
  close(slow);
  close(fast);
}

TEST(HttpServer, PipelinedRequestsBehindLongCallsKeepTheirOrder) {
  OneLoopServer server;
  const int a = Connect(server.Port());
  const int b = Connect(server.Port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Two long calls at once on one loop: each hands the loop on.
  Send(a, Get("/slow") + Get("/1") + Get("/2"));
  ASSERT_TRUE(server.gate.WaitForArrivals(1));
  Send(b, Get("/slow") + Get("/3"));
  ASSERT_TRUE(server.gate.WaitForArrivals(2));
  const int c = Connect(server.Port());
  ASSERT_GE(c, 0);
  Send(c, Get("/4"));
  EXPECT_EQ(ReadBodies(c, 1), "/4");
  server.gate.Open();
  EXPECT_EQ(ReadBodies(a, 3), "/slow|/1|/2");
  EXPECT_EQ(ReadBodies(b, 2), "/slow|/3");
  close(a);
  close(b);
  close(c);
}

TEST(HttpServer, AnswersStayWithTheirConnectionsWhileTheLoopChangesHands) {
  OneLoopServer server;
  constexpr int kClients = 6, kRounds = 12;
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      const int fd = Connect(server.Port());
      if (fd < 0) {
        failures[i] = "no connection";
        return;
      }
      for (int round = 0; round < kRounds && failures[i].empty(); ++round) {
        // Three pipelined requests, one of them long, on a different place each round.
        std::string bytes, expected;
        for (int k = 0; k < 3; ++k) {
          const std::string path = (k == round % 3 ? "/nap/" : "/") + std::to_string(i) + "/" +
                                   std::to_string(round) + "/" + std::to_string(k);
          bytes += Get(path);
          expected += (k == 0 ? "" : "|") + path;
        }
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        const std::string got = ReadBodies(fd, 3);
        if (got != expected) failures[i] = got + " instead of " + expected;
      }
      close(fd);
    });
  for (std::thread& t : clients) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(failures[i], "") << "client " << i;
}

TEST(HttpServer, StopWaitsForTheCallInProgress) {
  OneLoopServer server;
  const int fd = Connect(server.Port());
  ASSERT_GE(fd, 0);
  Send(fd, Get("/slow"));
  ASSERT_TRUE(server.gate.WaitForArrivals(1));
  server.Server().Stop();
  EXPECT_EQ(server.Running().wait_for(200ms), std::future_status::timeout);
  server.gate.Open();
  ASSERT_EQ(server.Running().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(server.Running().get());
  // The listening socket is closed with the server.
  EXPECT_LT(Connect(server.Port()), 0);
  close(fd);
}

}  // namespace
