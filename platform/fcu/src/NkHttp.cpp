// HTTP client on libcurl in the session / connection / request-file shape. Each connection owns
// one easy handle (which keeps its connection alive between requests); a request file keeps the
// whole answer in memory. Transport failures set the Windows internet-client error numbers.
#include "nkfcu/NkHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"

namespace {

constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrNotEnoughMemory = 8;
constexpr uint32_t kErrTimeout = 12002;
constexpr uint32_t kErrOther = 12004;
constexpr uint32_t kErrNameNotResolved = 12007;
constexpr uint32_t kErrCannotConnect = 12029;
constexpr uint32_t kErrHeaderExists = 12155;

constexpr uint32_t kAddIfNew = 0x10000000;
constexpr uint32_t kReplace = 0x80000000;
constexpr uint32_t kSecure = 0x00800000;

constexpr uint32_t kAccessDirect = 1;
constexpr uint32_t kAccessProxy = 3;

// 64 MiB. A body of exactly this size is still accepted; one byte more fails the whole request.
constexpr size_t kBodyCap = 64u << 20;
// Even on purpose of the packing in ReadString: a piece that is not the last fills whole units, so
// a zero padding byte can appear only at the very end.
constexpr size_t kPieceBytes = 4096;

// libcurl needs its global setup before the first easy handle; call_once makes threads that open
// their first connections together wait for one setup.
void EnsureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Utf8Of(const NkWChar* s) {
  return s ? NkStringUtils::ToUtf8(std::u16string_view(s)) : std::string();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The size test must come first: this form of std::equal reads as many characters from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Without a colon the whole line is the name. The result points into `line`, so the line must
// outlive it and stay unmoved while it is in use.
std::string_view HeaderName(std::string_view line) {
  std::string_view name = line.substr(0, line.find(':'));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

// Lines separated by CRLF (a bare LF is taken too); blank lines are skipped. Every line must be
// "Name: value" with a name free of blanks and control characters, else nothing is taken.
bool ParseHeaderLines(std::string_view text, std::vector<std::string>& out) {
  // Collected aside, so a bad line anywhere leaves the caller's list as it was.
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Takes off one CR only; a second one stays in the line and makes the check below refuse it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = HeaderName(line);
    if (name.empty()) return false;
    // Leading blanks are still part of the name here, so a folded continuation line such as " x:
    // y" is refused too.
    for (unsigned char c : name)
      if (c <= 0x20 || c == 0x7F) return false;
    // A CR left inside a line would start a header nobody asked for.
    if (line.find('\r') != std::string_view::npos) return false;
    lines.emplace_back(line);
  }
  out = std::move(lines);
  return true;
}

// The UTF-16 text up to `length` units (-1: the whole text), cut at a NUL.
std::optional<std::string> HeaderText(const NkWChar* headers, int64_t length) {
  // No value means bad arguments, which callers report as kErrInvalidParameter. An empty text is
  // valid and yields no header lines.
  if (!headers || length < -1) return std::nullopt;
  std::u16string_view text(headers);
  if (length >= 0 && static_cast<size_t>(length) < text.size())
    text = text.substr(0, static_cast<size_t>(length));
  return NkStringUtils::ToUtf8(text);
}

// Blanks, control characters and non-ASCII bytes are escaped; the rest goes as the caller wrote
// it, so a query string or escapes already present stay intact.
std::string EncodePath(const NkWChar* objectPath) {
  // "a b" becomes "/a%20b", while "/a%20b" passes unchanged because '%' is not escaped again. A
  // NULL or empty path becomes "/".
  const std::string raw = Utf8Of(objectPath);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size() + 1);
  if (raw.empty() || raw[0] != '/') out += '/';
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and index
  // outside kHex. Byte 0xE4 gives 14 and 4, written "%E4".
  for (unsigned char c : raw) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The host part of the URL, or nothing when the name would change the URL's meaning ("/", "@",
// blanks...). IPv6 literals get their brackets; non-ASCII names are left to libcurl's IDN.
std::optional<std::string> UrlHost(const std::string& server) {
  auto isHex = [](unsigned char c) { return std::isxdigit(c) != 0; };
  std::string_view s = server;
  // The length test keeps "[]" out of this branch; it then fails at '[' in the last loop.
  const bool bracketed = s.size() > 2 && s.front() == '[' && s.back() == ']';
  if (bracketed) s = s.substr(1, s.size() - 2);
  // A colon is taken as the sign of an IPv6 literal, so a name with its port attached, such as
  // "srv:8080", is refused at the 's'. The port has to come through its own parameter.
  if (bracketed || s.find(':') != std::string_view::npos) {
    for (unsigned char c : s)
      if (!isHex(c) && c != ':' && c != '.') return std::nullopt;
    return "[" + std::string(s) + "]";
  }
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c >= 0x80)) return std::nullopt;
  return server;
}

// Whatever has no number of its own falls to kErrOther, for example too many redirects or a body
// above kBodyCap.
uint32_t TransportError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return kErrCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kErrTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrNameNotResolved;
    default:
      return kErrOther;
  }
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// libcurl copies the line and answers the head of the list, which for a non-empty list is the
// pointer already held. Hence release before reset: reset alone would free the list it was just
// given. When the append fails the old list is intact and still owned by `list`.
void Append(Slist& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (!next) throw std::bad_alloc();
  (void)list.release();
  list.reset(next);
}

}  // namespace

// One instance is shared by a session and its connections, and Send reads it afresh for every
// request.
struct CNkInternetSession::Settings {
  // No value means that no User-Agent option is set, which differs from an agent given as an empty
  // text.
  std::optional<std::string> agent;
  uint32_t accessType = 0;
  std::string proxy;
  std::string proxyBypass;
  uint32_t connectMs = 10000;
  uint32_t totalMs = 30000;
};

// Held by shared pointer from the connection and from its request files, so a file can still send
// after the connection object is gone.
struct CNkHttpConnection::Impl {
  // Shared with the session, so that time-outs set later still apply; never freed under us.
  std::shared_ptr<const CNkInternetSession::Settings> settings;
  std::string server;
  uint16_t port = 0;
  std::optional<std::string> user;
  std::string password;
  // All request files of a connection send through this one handle, and libcurl allows a handle
  // one transfer at a time, so their sends must not overlap.
  CURL* curl = nullptr;

  Impl() {
    EnsureCurlGlobal();
    curl = curl_easy_init();
    if (!curl) throw std::bad_alloc();
  }
  ~Impl() { curl_easy_cleanup(curl); }
  // A copy would clean up the same handle twice.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

struct CNkHttpFile::Impl {
  std::shared_ptr<CNkHttpConnection::Impl> conn;
  int verb = 1;
  std::string target;
  bool secure = false;
  bool http10 = false;
  std::string referer;
  // Kept from one send to the next; headers handed to Send itself apply to that send alone.
  std::vector<std::string> headers;
  // The answer.
  bool answered = false;
  uint32_t status = 0;
  std::string body;
  // Shared by ReadString and ReadAll: each continues where the last read of either one stopped.
  size_t readPos = 0;
  // Tells the size cap from failed memory, since OnBody answers 0 to libcurl for both.
  bool overflow = false;

  // Static because libcurl calls it through a plain C pointer; `user` is the Impl set as
  // CURLOPT_WRITEDATA. It may run many times per answer, and a return other than `bytes` aborts
  // the transfer.
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t bytes = size * count;
    if (self->body.size() + bytes > kBodyCap) {
      self->overflow = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    // An exception must not unwind through libcurl's C frames, so it is turned into a write error.
    try {
      self->body.append(data, bytes);
    } catch (...) {
      return 0;
    }
    return bytes;
  }

  bool Send(const NkWChar* extra, uint32_t extraLength, const void* data, uint32_t dataLength);
};

// The old answer is dropped first, so after a failed send the readers find nothing rather than the
// previous reply. Arguments are checked before the curl handle is touched. True means that an HTTP
// answer arrived, whatever its status: a 404 also returns true.
bool CNkHttpFile::Impl::Send(const NkWChar* extra, uint32_t extraLength, const void* data,
                             uint32_t dataLength) {
  answered = false;
  status = 0;
  body.clear();
  readPos = 0;
  overflow = false;
  if (!data && dataLength > 0) {
    nkos::SetLastError(kErrInvalidParameter);
    return false;
  }
  // A copy, so extra lines do not stick to later sends. They are appended without a name check: a
  // name already present goes out twice.
  std::vector<std::string> lines = headers;
  if (extra) {
    // 0 and all-ones both mean "up to the NUL".
    const int64_t length = extraLength == 0 || extraLength == 0xFFFFFFFF ? -1 : extraLength;
    std::vector<std::string> more;
    const auto text = HeaderText(extra, length);
    if (!text || !ParseHeaderLines(*text, more)) {
      nkos::SetLastError(kErrInvalidParameter);
      return false;
    }
    lines.insert(lines.end(), more.begin(), more.end());
  }
  // A server name that cannot stand in a URL is first noticed here, not when the connection is
  // made.
  const auto host = UrlHost(conn->server);
  if (!host) {
    nkos::SetLastError(kErrNameNotResolved);
    return false;
  }
  const uint16_t port = conn->port != 0 ? conn->port : (secure ? 443 : 80);
  const std::string url =
      (secure ? "https://" : "http://") + *host + ":" + std::to_string(port) + target;

  CURL* c = conn->curl;
  curl_easy_reset(c);  // keeps the live connection, drops every option of the last request
  const auto& s = *conn->settings;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Stops libcurl from resolving "/./" and "/../" in the path, so the server gets the target as
  // EncodePath built it.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Status and body are those of the last answer in the chain. A sixth redirect fails the send.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a host with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // curl_easy_setopt is variadic and reads a long here, so the cast is required, not cosmetic.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(s.totalMs));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  if (http10) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (s.agent) curl_easy_setopt(c, CURLOPT_USERAGENT, s.agent->c_str());
  if (!referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, referer.c_str());
  // Access type 0 leaves the proxy to libcurl, which reads http_proxy / no_proxy itself.
  if (s.accessType == kAccessDirect) curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Values other than 1 and 3 behave like 0. The bypass list counts only together with a named
  // proxy.
  if (s.accessType == kAccessProxy) {
    curl_easy_setopt(c, CURLOPT_PROXY, s.proxy.c_str());
    if (!s.proxyBypass.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, s.proxyBypass.c_str());
  }
  // With Basic as the one method allowed, libcurl sends the credentials at once instead of waiting
  // for a 401.
  if (conn->user) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, conn->user->c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, conn->password.c_str());
  }

  // Indexed by the verb number. Slot 4 is a filler that OpenRequest refuses.
  static constexpr const char* kVerbs[] = {"POST", "GET", "HEAD", "PUT", "", "DELETE"};
  // POST and PUT carry a body even when it is empty, HEAD ignores any data, and GET and DELETE
  // carry one only when there are bytes to send.
  const bool withBody = verb == 0 || verb == 3 || (verb != 2 && dataLength > 0);
  // Naming the method HEAD would not be enough: libcurl would then wait for a body that does not
  // come.
  if (verb == 2) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (withBody) {
    // POSTFIELDS is not copied: `data` outlives the transfer, which ends inside this call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(dataLength));
    // A NULL here would make libcurl fetch the body from its read callback, so an empty body needs
    // a real pointer. libcurl also adds a form Content-Type unless the headers name one.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, data ? data : "");
    // POSTFIELDS turns the request into a POST; this puts the real method name back for PUT, GET
    // and DELETE.
    if (verb != 0) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, kVerbs[verb]);
  } else if (verb == 1) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // DELETE without a body is the one verb that gets here.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, kVerbs[verb]);
  }

  // libcurl keeps the pointer and does not copy the list, so it must live until the transfer ends.
  Slist list;
  bool hasExpect = false;
  for (const auto& line : lines) {
    Append(list, line);
    // An Expect header from the caller wins; the one added below has no value, which tells libcurl
    // to leave the header out.
    hasExpect = hasExpect || EqualNoCase(HeaderName(line), "Expect");
  }
  // A body past libcurl's threshold would otherwise wait for "100 Continue" first.
  if (!hasExpect) Append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  // Blocks the calling thread until the answer is complete or a time-out ends it.
  const CURLcode rc = curl_easy_perform(c);
  // The handle outlives `list`, which is freed on return, so the pointer is taken back on success
  // and failure alike.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  if (rc != CURLE_OK) {
    body.clear();
    // clear() keeps the capacity, which may be tens of megabytes after a broken download.
    body.shrink_to_fit();
    // A write error without `overflow` means that the append in OnBody threw; one with it goes
    // through TransportError and becomes kErrOther.
    nkos::SetLastError(rc == CURLE_WRITE_ERROR && !overflow ? kErrNotEnoughMemory
                                                            : TransportError(rc));
    return false;
  }
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  status = static_cast<uint32_t>(code);
  // Set last, since the readers take it as proof that status and body belong together.
  answered = true;
  return true;
}

CNkInternetSession::CNkInternetSession(const NkWChar* agent, uint32_t /*context*/,
                                       uint32_t accessType, const NkWChar* proxy,
                                       const NkWChar* proxyBypass, uint32_t /*flags*/)
    : m_settings(std::make_shared<Settings>()) {
  // The texts are converted once here and copied into the shared settings, so the caller's
  // pointers are not needed afterwards.
  if (agent) m_settings->agent = Utf8Of(agent);
  m_settings->accessType = accessType;
  m_settings->proxy = Utf8Of(proxy);
  // Bypass lists separate names with ";" or blanks; libcurl wants commas.
  std::string bypass = Utf8Of(proxyBypass);
  std::replace_if(
      bypass.begin(), bypass.end(), [](char ch) { return ch == ';' || ch == ' ' || ch == '\t'; },
      ',');
  m_settings->proxyBypass = std::move(bypass);
}

CNkInternetSession::~CNkInternetSession() = default;

// No network traffic happens here; the first contact is made by SendRequest. The caller owns the
// returned object. NULL comes back only for a missing server name, while exhausted memory leaves
// as std::bad_alloc.
CNkHttpConnection* CNkInternetSession::GetHttpConnection(const NkWChar* server, uint32_t /*flags*/,
                                                         uint16_t port, const NkWChar* user,
                                                         const NkWChar* password) {
  if (!server || !*server) {
    nkos::SetLastError(kErrInvalidParameter);
    return nullptr;
  }
  auto impl = std::make_shared<CNkHttpConnection::Impl>();
  impl->settings = m_settings;
  impl->server = Utf8Of(server);
  impl->port = port;
  // A password without a user name is ignored.
  if (user) {
    impl->user = Utf8Of(user);
    impl->password = Utf8Of(password);
  }
  return new CNkHttpConnection(std::move(impl));
}

// Takes effect at the next send of any connection of this session, including those already made.
void CNkInternetSession::SetTimeouts(uint32_t connectMs, uint32_t totalMs) {
  m_settings->connectMs = connectMs;
  m_settings->totalMs = totalMs;
}

// Connections and request files hold what they need; there is nothing to close here.
void CNkInternetSession::Close() {}

CNkHttpConnection::CNkHttpConnection(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CNkHttpConnection::~CNkHttpConnection() = default;

CNkHttpFile* CNkHttpConnection::OpenRequest(int verb, const NkWChar* objectPath,
                                            const NkWChar* referer, uint32_t /*context*/,
                                            const NkWChar** acceptTypes, const NkWChar* version,
                                            uint32_t flags) {
  // Send indexes kVerbs with this number unchecked, so the range has to be enforced here.
  if (verb < 0 || verb > 5 || verb == 4) {
    nkos::SetLastError(kErrInvalidParameter);
    return nullptr;
  }
  auto impl = std::make_unique<CNkHttpFile::Impl>();
  impl->conn = m_impl;
  impl->verb = verb;
  impl->target = EncodePath(objectPath);
  // Decided per request, so one connection can serve both http and https requests.
  impl->secure = (flags & kSecure) != 0;
  // An exact match; any other text, or NULL, leaves the version to libcurl.
  impl->http10 = version && std::u16string_view(version) == u"HTTP/1.0";
  impl->referer = Utf8Of(referer);
  if (acceptTypes && *acceptTypes) {
    std::string accept = "Accept: ";
    for (const NkWChar** t = acceptTypes; *t; ++t) {
      if (t != acceptTypes) accept += ", ";
      accept += Utf8Of(*t);
    }
    impl->headers.push_back(std::move(accept));
  }
  return new CNkHttpFile(std::move(impl));
}

CNkHttpFile::CNkHttpFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CNkHttpFile::~CNkHttpFile() = default;

// A malformed line refuses the whole call before anything changes. With neither flag a repeated
// name is simply added again; when both are set, replacing wins.
bool CNkHttpFile::AddRequestHeaders(const NkWChar* headers, uint32_t flags, int length) {
  const auto text = HeaderText(headers, length);
  std::vector<std::string> lines;
  if (!text || !ParseHeaderLines(*text, lines)) {
    nkos::SetLastError(kErrInvalidParameter);
    return false;
  }
  auto& have = m_impl->headers;
  bool allTaken = true;
  for (auto& line : lines) {
    // Points into `line`, so the line may be moved away only after the last use of sameName.
    const std::string_view name = HeaderName(line);
    auto sameName = [name](const std::string& h) { return EqualNoCase(HeaderName(h), name); };
    // Lines of the same call replace one another too: "A: 1" followed by "A: 2" leaves "A: 2".
    if (flags & kReplace) {
      have.erase(std::remove_if(have.begin(), have.end(), sameName), have.end());
    } else if ((flags & kAddIfNew) && std::any_of(have.begin(), have.end(), sameName)) {
      // The other new lines are still added, so false here does not mean that nothing changed.
      allTaken = false;
      continue;
    }
    have.push_back(std::move(line));
  }
  if (!allTaken) nkos::SetLastError(kErrHeaderExists);
  return allTaken;
}

bool CNkHttpFile::SendRequest(const NkWChar* headers, uint32_t headersLength, const void* body,
                              uint32_t bodyLength) {
  // Send allocates strings and lists, and its failures must reach the caller as an error number
  // instead of an exception.
  try {
    return m_impl->Send(headers, headersLength, body, bodyLength);
  } catch (const std::bad_alloc&) {
    nkos::SetLastError(kErrNotEnoughMemory);
  } catch (...) {
    nkos::SetLastError(kErrOther);
  }
  m_impl->answered = false;
  return false;
}

bool CNkHttpFile::QueryInfoStatusCode(uint32_t& status) const {
  // `status` stays untouched when there is no answer.
  if (!m_impl->answered) return false;
  status = m_impl->status;
  return true;
}

// Packs raw bytes without decoding them: 'A','B' become the unit 0x4241. A body of 5000 bytes
// comes as 2048 units, then 452, then false. An empty body gives false at once, just as a missing
// answer does.
bool CNkHttpFile::ReadString(CNkString& piece) {
  auto& im = *m_impl;
  piece.str().clear();
  if (!im.answered || im.readPos >= im.body.size()) return false;
  const size_t bytes = std::min(kPieceBytes, im.body.size() - im.readPos);
  const auto* p = reinterpret_cast<const unsigned char*>(im.body.data() + im.readPos);
  // Two bytes to a unit, low byte first; an odd last byte gets a zero high byte.
  std::u16string& out = piece.str();
  out.resize((bytes + 1) / 2);
  // ORs into the units, which relies on resize having filled the cleared string with zeros.
  for (size_t i = 0; i < bytes; ++i)
    out[i / 2] = static_cast<char16_t>(out[i / 2] | (i % 2 ? p[i] << 8 : p[i]));
  im.readPos += bytes;
  return true;
}

// Gives what ReadString has not yet taken. Unlike ReadString it returns true with no bytes when
// the answer is empty or already read.
bool CNkHttpFile::ReadAll(std::string& bytes) {
  auto& im = *m_impl;
  bytes.clear();
  if (!im.answered) return false;
  bytes.assign(im.body, std::min(im.readPos, im.body.size()));
  im.readPos = im.body.size();
  return true;
}
