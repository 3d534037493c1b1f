// The request line, the header fields and a Content-Length body; chunked request bodies are not
// taken (no client of the host sends one).
#include <cctype>
#include <charconv>

#include "RequestParser.h"

namespace nkhost {
namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char above 0x7F may
// be.
bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The version is all that follows the second space, so a stray space fails there: "GET /a b
// HTTP/1.1" gives the version "b HTTP/1.1" and is refused.
bool ParseRequestLine(std::string_view line, HttpRequest& request) {
  const size_t a = line.find(' ');
  if (a == std::string_view::npos || a == 0) return false;
  const size_t b = line.find(' ', a + 1);
  if (b == std::string_view::npos || b == a + 1) return false;
  const std::string_view method = line.substr(0, a);
  for (char c : method)
    if (!IsTokenChar(c)) return false;
  std::string_view target = line.substr(a + 1, b - a - 1);
  const std::string_view version = line.substr(b + 1);
  if (version == "HTTP/1.1")
    request.minorVersion = 1;
  else if (version == "HTTP/1.0")
    request.minorVersion = 0;
  else
    return false;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  // The absolute form names this host; only its path matters.
  if (target.substr(0, 7) == "http://") {
    const size_t slash = target.find('/', 7);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.empty() || (target.front() != '/' && target != "*")) return false;
  request.method = method;
  request.target = target;
  const size_t q = target.find('?');
  // Without a question mark q is npos and the whole target is the path. Path and query stay
  // percent-encoded here; decoding is left to the handlers.
  request.path = target.substr(0, q);
  request.query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  return true;
}

// Names are stored in lower case, so later lookups must use lower case too. A space before the
// colon, or at the start of a folded continuation line, is no token character and makes the
// request bad.
bool ParseHeaderLine(std::string_view line, HttpRequest& request) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string name(line.substr(0, colon));
  for (char& c : name) {
    if (!IsTokenChar(c)) return false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string_view value = TrimSpaces(line.substr(colon + 1));
  for (char c : value)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return false;
  request.headers.emplace_back(std::move(name), std::string(value));
  return true;
}

}  // namespace

// Works on all the bytes gathered so far and starts afresh on each call, so after Incomplete the
// caller passes the same bytes again with more added. consumed is set only on Complete; it counts
// leading empty lines too, and a pipelined request begins right there.
ParseStatus ParseRequest(std::string_view bytes, HttpRequest& request, size_t& consumed) {
  // Empty lines before a request are allowed.
  size_t start = 0;
  while (start + 1 < bytes.size() && bytes[start] == '\r' && bytes[start + 1] == '\n') start += 2;
  const size_t end = bytes.find("\r\n\r\n", start);
  // The limit also applies while the end of the head is still missing, so a head that never ends
  // cannot grow without bound.
  if (end == std::string_view::npos)
    return bytes.size() - start > kMaxRequestHead ? ParseStatus::TooLarge : ParseStatus::Incomplete;
  if (end - start > kMaxRequestHead) return ParseStatus::TooLarge;

  request = HttpRequest{};
  std::string_view head = bytes.substr(start, end - start);
  size_t lineEnd = head.find("\r\n");
  if (!ParseRequestLine(head.substr(0, lineEnd), request)) return ParseStatus::Bad;
  // The last header line has no line break left in head, so lineEnd turns npos and ends the loop;
  // a request without headers never enters it.
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 2);
    lineEnd = head.find("\r\n");
    if (!ParseHeaderLine(head.substr(0, lineEnd), request)) return ParseStatus::Bad;
  }

  // Such a body is not measured by Content-Length, so going on would take its bytes for the next
  // request.
  if (request.HasHeader("transfer-encoding")) return ParseStatus::Unsupported;
  size_t length = 0;
  int lengths = 0;
  for (const auto& [name, value] : request.headers) {
    if (name != "content-length") continue;
    size_t n = 0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be digits that fit size_t, so "5, 5" and "+5" are bad. Repeated fields
    // pass only when they agree.
    if (ec != std::errc() || p != value.data() + value.size() || (lengths > 0 && n != length))
      return ParseStatus::Bad;
    length = n;
    ++lengths;
  }
  if (length > kMaxRequestBody) return ParseStatus::TooLarge;
  const size_t bodyStart = end + 4;
  // The subtraction cannot wrap, because the four bytes of the blank line were found inside bytes.
  if (bytes.size() - bodyStart < length) return ParseStatus::Incomplete;
  request.body = bytes.substr(bodyStart, length);
  consumed = bodyStart + length;
  return ParseStatus::Complete;
}

}  // namespace nkhost
