// An HTTP server on 127.0.0.1 for client tests: scripted answers per path, and a record of every
// request it saw. Tests that use it set NO_PROXY for 127.0.0.1 so a proxy cannot step in.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nktest {

struct HttpAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string redirectTo;              // sent as Location; give a 3xx status with it
  std::chrono::milliseconds delay{0};  // before the answer; cut short when the server stops
  size_t generatedBytes = 0;           // when set: a body of this many 'x', streamed, not held

  static HttpAnswer Text(int status, std::string body, std::string type = "text/plain") {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(type);
    return a;
  }
  static HttpAnswer Redirect(int status, std::string location) {
    HttpAnswer a;
    a.status = status;
    a.redirectTo = std::move(location);
    return a;
  }
  static HttpAnswer Stalled(std::chrono::milliseconds delay) {
    HttpAnswer a;
    a.delay = delay;
    return a;
  }
  static HttpAnswer Generated(size_t bytes) {
    HttpAnswer a;
    a.generatedBytes = bytes;
    a.contentType = "application/octet-stream";
    return a;
  }
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent, percent escapes kept
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name, ignoring case
  std::string body;
  int remotePort = 0;  // the same for requests that shared one connection
  // The values of a header (names compared ignoring case), in the order they came.
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();  // listening on an unused port when the constructor returns
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t Port() const;
  // The answer for a path (without query); paths without one get 404 and an empty body.
  void SetAnswer(const std::string& path, HttpAnswer answer);
  std::vector<RecordedRequest> Requests() const;
  void Stop();  // stops listening and wakes delayed answers; the destructor calls it

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace nktest
