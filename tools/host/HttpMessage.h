// The request and the answer as nkhost's handlers see them: one HTTP/1.x exchange, header names
// folded to lower case on the way in.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nkhost {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target before '?', still percent-encoded
  std::string query;   // after '?', without it
  int minorVersion = 1;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of a header (name in lower case); empty when absent.
  std::string_view Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The client asked to keep the connection (HTTP/1.1 unless "close"; 1.0 only with "keep-alive").
  bool WantsKeepAlive() const;
};

// A body left in the buffer it was handed over in (a library answer): sent from there, never
// copied, and freed with its last holder.
struct SharedBody {
  std::shared_ptr<const char> data;
  size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  SharedBody shared;      // when it holds data, the body (and `body` is empty)
  bool headOnly = false;  // a HEAD answer: Content-Length of the body, no body sent
  bool binary = false;    // never compressed, whatever its Content-Type says

  std::string_view Body() const { return shared.data ? shared.View() : std::string_view(body); }
  // The shared body copied into `body`, for the steps that change a body.
  void KeepBodyInline();
  void Set(std::string name, std::string value);
  std::string_view Header(std::string_view name) const;  // name compared without case
};

// s without the spaces and tabs around it (header values, list items).
std::string_view TrimSpaces(std::string_view s);
// The reason phrase of a status code.
const char* StatusText(int status);
// The answer as bytes on the wire, with Content-Length and Connection; a shared body is not in
// them: it goes out after them, from its own buffer.
std::string SerialiseResponse(const HttpResponse& response, bool keepAlive, bool http10);
// Whether the body goes on the wire at all (not for HEAD, 204 and 304).
bool SendsBody(const HttpResponse& response);

}  // namespace nkhost
