// Header lookup and the wire form of an answer.
#include <strings.h>

#include "HttpMessage.h"

namespace nkhost {
namespace {

// Looks for a whole item of a comma-separated header value, ignoring case and the blanks around
// it: "Upgrade, Close" holds "close", "closed" does not.
bool HasToken(std::string_view list, std::string_view token) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view item = TrimSpaces(list.substr(start, end - start));
    // The sizes are compared first because the views are not null-terminated and strncasecmp would
    // accept a mere prefix.
    if (item.size() == token.size() && strncasecmp(item.data(), token.data(), token.size()) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The result is a view into the same characters, so it lives only as long as they do.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Compares the name exactly, so ask in the case the keys are stored in; the callers here use lower
// case. The first of several equal headers wins, and a missing one looks like an empty one.
std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

// Tells a header sent with an empty value from one not sent, which Header cannot.
bool HttpRequest::HasHeader(std::string_view name) const {
  for (const auto& header : headers)
    if (header.first == name) return true;
  return false;
}

// HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes it unless asked to keep it.
bool HttpRequest::WantsKeepAlive() const {
  const std::string_view connection = Header("connection");
  if (minorVersion >= 1) return !HasToken(connection, "close");
  return HasToken(connection, "keep-alive");
}

// Replaces a header of the same name in any case, keeping its first spelling and place, so setting
// Vary or ETag again does not send it twice.
void HttpResponse::Set(std::string name, std::string value) {
  for (auto& header : headers)
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
      header.second = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

// The view points into the stored value: copy it before setting the same header, as FinishAnswer
// does with Vary.
std::string_view HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
      return value;
  return {};
}

const char* StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

// Gzip in FinishAnswer reads body directly, so a shared body is copied there first. The copy must
// come before the release, which may free the bytes.
void HttpResponse::KeepBodyInline() {
  if (!shared.data) return;
  body.assign(shared.data.get(), shared.size);
  shared = SharedBody();
}

bool SendsBody(const HttpResponse& response) {
  return !response.headOnly && response.status != 304 && response.status != 204;
}

// Writes the head and the inline body only. A shared body is left to the caller, which sends it
// right after these bytes, yet the length here must already count it.
std::string SerialiseResponse(const HttpResponse& response, bool keepAlive, bool http10) {
  std::string out;
  out.reserve(256 + (response.headOnly ? 0 : response.body.size()));
  out += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += StatusText(response.status);
  out += "\r\n";
  for (const auto& [name, value] : response.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  // 304 and 204 carry no body and no length of one.
  if (response.status != 304 && response.status != 204) {
    // HEAD still states the length a GET would have, although SendsBody holds the bytes back.
    out += "Content-Length: ";
    out += std::to_string(response.Body().size());
    out += "\r\n";
  }
  // A kept HTTP/1.1 connection needs no header, as that is its default; HTTP/1.0 has to be told.
  if (!keepAlive)
    out += "Connection: close\r\n";
  else if (http10)
    out += "Connection: keep-alive\r\n";
  out += "\r\n";
  if (SendsBody(response)) out += response.body;
  return out;
}

}  // namespace nkhost
