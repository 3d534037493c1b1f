// The HTTP client against a real server on 127.0.0.1: what goes on the wire, what comes back,
// and how transport failures are reported. NO_PROXY covers 127.0.0.1 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "nkfcu/NkHttp.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/LoopbackHttpServer.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkos/NkOs.h"

namespace {

using nktest::HttpAnswer;
using nktest::LoopbackHttpServer;
using nktest::RecordedRequest;

constexpr uint32_t kKeepConnection = 0x00400000;
constexpr uint32_t kExistingConnect = 0x20000000;
// These two decide what happens to a name that is already present: kAddIfNew refuses the new line,
// kReplace drops the earlier ones, and with neither flag both are sent.
constexpr uint32_t kAddIfNew = 0x10000000;
constexpr uint32_t kReplace = 0x80000000;

// Widens byte by byte, which is right for ASCII alone; a multi-byte UTF-8 character would turn
// into several wrong units.
std::u16string U16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// One request as the place source makes it, with the pieces a test varies.
struct Exchange {
  // Members are destroyed in reverse order, so the file goes first, then the connection and last
  // the session.
  CNkInternetSession session;
  std::unique_ptr<CNkHttpConnection> conn;
  std::unique_ptr<CNkHttpFile> file;

  // The verb is a number: 1, the default, is GET and 0 is POST; the Verbs test lists the others.
  explicit Exchange(uint16_t port, int verb = 1, const NkWChar* path = u"/",
                    const NkWChar* agent = nullptr, uint32_t access = 0,
                    const NkWChar* proxy = nullptr, const NkWChar* bypass = nullptr)
      : session(agent, 1, access, proxy, bypass, 0) {
    // If no connection is made, file stays null as well. Send, Status and Body use it without a
    // check, so a test that doubts it asserts x.file first.
    conn.reset(session.GetHttpConnection(u"127.0.0.1", kKeepConnection, port));
    if (conn)
      file.reset(conn->OpenRequest(verb, path, nullptr, 1, nullptr, nullptr, kExistingConnect));
  }
  // An empty body is passed as a null pointer with length 0, which is how a request without a body
  // is expressed.
  bool Send(std::string_view body = {}) {
    return file->SendRequest(nullptr, 0, body.empty() ? nullptr : body.data(),
                             static_cast<uint32_t>(body.size()));
  }
  // nullopt means that no status is available, which keeps a missing answer apart from any number
  // the server could send.
  std::optional<uint32_t> Status() const {
    uint32_t s = 0;
    return file->QueryInfoStatusCode(s) ? std::optional<uint32_t>(s) : std::nullopt;
  }
  // The check sits inside, so a failed read is reported even when the text happens to match.
  std::string Body() {
    std::string b;
    EXPECT_TRUE(file->ReadAll(b));
    return b;
  }
};

// Uses EXPECT because ASSERT needs a function returning void. With no request it returns an empty
// record, so the caller's comparisons fail and back() is not called on an empty vector.
RecordedRequest OnlyRequest(const LoopbackHttpServer& server) {
  const auto requests = server.Requests();
  EXPECT_EQ(requests.size(), 1u);
  return requests.empty() ? RecordedRequest{} : requests.back();
}

TEST(Http, FormPostGoesOutExactly) {
  LoopbackHttpServer server;
  server.SetAnswer("/arcgis/rest/services/poi/MapServer/0/query",
                   HttpAnswer::Text(200, R"({"features":[]})", "application/json"));
  Exchange x(server.Port(), 0, u"arcgis/rest/services/poi/MapServer/0/query");
  ASSERT_TRUE(x.file);
  // A length of -1 takes the text up to its terminator; HeaderLengthAndSendRequestHeaders passes a
  // real count.
  ASSERT_TRUE(x.file->AddRequestHeaders(u"Content-Type: application/x-www-form-urlencoded;",
                                        kAddIfNew, -1));
  // The body is percent-encoded already and must go out byte for byte, without a second encoding.
  const std::string body = "where=NAME+like+%27%25%E5%85%AC%E5%9B%AD%25%27&f=pjson";
  ASSERT_TRUE(x.Send(body));
  EXPECT_EQ(x.Status(), 200u);
  EXPECT_EQ(x.Body(), R"({"features":[]})");

  const RecordedRequest r = OnlyRequest(server);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/arcgis/rest/services/poi/MapServer/0/query");  // "/" put in front
  EXPECT_EQ(r.body, body);
  // Our Content-Type replaces libcurl's own, trailing ";" included.
  EXPECT_EQ(r.HeaderValues("Content-Type"),
            std::vector<std::string>{"application/x-www-form-urlencoded;"});
  EXPECT_EQ(r.HeaderValues("Content-Length"),
            std::vector<std::string>{std::to_string(body.size())});
  EXPECT_TRUE(r.HeaderValues("Expect").empty());      // no wait for "100 Continue"
  EXPECT_TRUE(r.HeaderValues("User-Agent").empty());  // no agent given
}

// The rules are checked on the wire as well as through the return values, and names are matched
// without regard to case.
TEST(Http, AddRequestHeadersFlags) {
  // Steps run in order on one request, so a later one meets the headers that the earlier ones
  // left.
  struct Step {
    const char16_t* text;
    uint32_t flags;
    bool ok;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> expect;  // values of X-Probe on the wire
  };
  // Blank lines between headers are skipped. A call is taken as a whole or not at all: in
  // "X-Probe: one" followed by "no colon here" the first line is good, yet nothing is sent.
  const Case cases[] = {
      {"add-if-new keeps the first",
       {{u"X-Probe: one", kAddIfNew, true}, {u"x-probe: two", kAddIfNew, false}},
       {"one"}},
      {"plain add adds again",
       {{u"X-Probe: one", 0, true}, {u"X-Probe: two", 0, true}},
       {"one", "two"}},
      {"replace drops every earlier one",
       {{u"X-Probe: one", 0, true},
        {u"X-Probe: two", 0, true},
        {u"X-PROBE: three", kReplace, true}},
       {"three"}},
      {"several lines at once",
       {{u"X-Other: a\r\nX-Probe: one\r\n\r\nX-Probe: two\r\n", 0, true}},
       {"one", "two"}},
      {"a line without a name refuses the whole call",
       {{u"X-Probe: one\r\nno colon here", 0, false}, {u": empty name", 0, false}},
       {}},
      {"a bare CR would smuggle a header", {{u"X-Probe: one\rX-Evil: 1", 0, false}}, {}},
  };
  LoopbackHttpServer server;
  server.SetAnswer("/h", {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new request per case keeps the headers of one case out of the next.
    Exchange x(server.Port(), 1, u"/h");
    for (const auto& s : c.steps) {
      SCOPED_TRACE(NkStringUtils::ToUtf8(s.text));
      // Cleared first, so that a non-zero value afterwards must come from the refused call.
      nkos::SetLastError(0);
      EXPECT_EQ(x.file->AddRequestHeaders(s.text, s.flags, -1), s.ok);
      if (!s.ok) {
        EXPECT_NE(nkos::GetLastError(), 0u);
      }
    }
    ASSERT_TRUE(x.Send());
    // The server lives through the whole loop and its list keeps growing, so the last entry is the
    // one for this case.
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().HeaderValues("X-Probe"), c.expect);
    EXPECT_TRUE(requests.back().HeaderValues("X-Evil").empty());
  }
}

TEST(Http, HeaderLengthAndSendRequestHeaders) {
  LoopbackHttpServer server;
  server.SetAnswer("/h", {});
  Exchange x(server.Port(), 1, u"/h");
  // Only the first 13 units count: "X-Probe: shor".
  ASSERT_TRUE(x.file->AddRequestHeaders(u"X-Probe: short and more", 0, 13));
  const char16_t extra[] = u"X-Extra: 1\r\nX-Extra2: 2";
  // The length is 0 although the text is not empty, and both lines still arrive: 0 counts up to
  // the terminator here.
  ASSERT_TRUE(x.file->SendRequest(extra, 0, nullptr, 0));
  const RecordedRequest r = OnlyRequest(server);
  EXPECT_EQ(r.HeaderValues("X-Probe"), std::vector<std::string>{"shor"});
  EXPECT_EQ(r.HeaderValues("X-Extra"), std::vector<std::string>{"1"});
  EXPECT_EQ(r.HeaderValues("X-Extra2"), std::vector<std::string>{"2"});
  // Six units without a colon are no header, so the call fails with error 87.
  EXPECT_FALSE(x.file->SendRequest(u"broken", 6, nullptr, 0));
  EXPECT_EQ(nkos::GetLastError(), 87u);
}

// Characters that may not stand in a URL are escaped, while an existing % is left alone; escaping
// it again would turn %20 into %2520. A null path means "/".
TEST(Http, PathEncoding) {
  struct Case {
    const char16_t* path;
    const char* target;
  };
  const Case cases[] = {
      {u"query", "/query"},
      {u"/a b/\u516c\u56ed", "/a%20b/%E5%85%AC%E5%9B%AD"},    // blank and UTF-8 bytes escaped
      {u"/q?where=a%20b&f=pjson", "/q?where=a%20b&f=pjson"},  // escapes already there stay
      {u"/tab\there", "/tab%09here"},
      {u"/x\u007f", "/x%7F"},
      {nullptr, "/"},
  };
  LoopbackHttpServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Exchange x(server.Port(), 1, c.path);
    ASSERT_TRUE(x.Send());
    EXPECT_EQ(x.Status(), 404u);  // no answer was scripted: the server's own 404
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, c.target);
  }
}

// Each accepted number is checked by the method name that reaches the server, not by what the
// client reports.
TEST(Http, Verbs) {
  struct Case {
    int verb;
    const char* method;
    std::string body;
    std::string answerBody;  // what the client reads back
  };
  // The HEAD row expects an empty body although the server is scripted to answer "ok", because a
  // HEAD response carries none.
  const Case cases[] = {
      {0, "POST", "a=1", "ok"},
      {0, "POST", "", "ok"},  // a POST without a body still says
                              // Content-Length: 0
      {1, "GET", "", "ok"},
      {2, "HEAD", "", ""},
      {3, "PUT", "file bytes", "ok"},
      {5, "DELETE", "", "ok"},
  };
  LoopbackHttpServer server;
  server.SetAnswer("/v", HttpAnswer::Text(200, "ok"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Exchange x(server.Port(), c.verb, u"/v");
    ASSERT_TRUE(x.file);
    ASSERT_TRUE(x.Send(c.body));
    EXPECT_EQ(x.Status(), 200u);
    EXPECT_EQ(x.Body(), c.answerBody);
    const auto r = server.Requests().back();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.body, c.body);
  }
  // OpenRequest has to refuse these numbers by itself; nothing is sent, so no server is needed. 4
  // is a gap between PUT (3) and DELETE (5).
  CNkInternetSession session;
  std::unique_ptr<CNkHttpConnection> conn(session.GetHttpConnection(u"127.0.0.1", 0, 1));
  for (int verb : {-1, 4, 6, 100}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(conn->OpenRequest(verb, u"/"), nullptr);
  }
}

// Send reports whether an answer arrived, not whether it was a good one: 404 and 500 are
// successful sends, and their bodies stay readable.
TEST(Http, StatusIsReportedNotFailed) {
  LoopbackHttpServer server;
  server.SetAnswer("/missing", HttpAnswer::Text(404, "no such layer"));
  server.SetAnswer("/broken", HttpAnswer::Text(500, "boom"));
  Exchange a(server.Port(), 1, u"/missing");
  // An arbitrary value that must survive, showing that a failed query leaves its output alone.
  uint32_t status = 7;
  EXPECT_FALSE(a.file->QueryInfoStatusCode(status));  // nothing sent yet
  EXPECT_EQ(status, 7u);
  CNkString piece;
  EXPECT_FALSE(a.file->ReadString(piece));
  ASSERT_TRUE(a.Send());
  EXPECT_EQ(a.Status(), 404u);
  EXPECT_EQ(a.Body(), "no such layer");
  Exchange b(server.Port(), 1, u"/broken");
  ASSERT_TRUE(b.Send());
  EXPECT_EQ(b.Status(), 500u);
}

// The number comes from a listener that ends with this function, so a later connection to it is
// refused instead of stalling.
uint16_t UnusedPort() {
  LoopbackHttpServer probe;
  return probe.Port();  // closed again when probe goes
}

TEST(Http, RefusedConnection) {
  Exchange x(UnusedPort(), 1, u"/");
  nkos::SetLastError(0);
  EXPECT_FALSE(x.Send());
  EXPECT_EQ(nkos::GetLastError(), 12029u);
  EXPECT_EQ(x.Status(), std::nullopt);
  // Filled beforehand to show that a failed ReadAll empties its output, so old bytes are not taken
  // for an answer.
  std::string bytes = "stale";
  EXPECT_FALSE(x.file->ReadAll(bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(Http, StallingServerTimesOut) {
  LoopbackHttpServer server;
  // Shorter than the default total time-out, so only the session's own setting can end it.
  server.SetAnswer("/slow", HttpAnswer::Stalled(std::chrono::seconds(20)));
  Exchange x(server.Port(), 1, u"/slow");
  x.session.SetTimeouts(2000, 300);  // applies to the connection made before
  EXPECT_FALSE(x.Send());
  // A time-out has its own code, distinct from the 12029 of a refused connection.
  EXPECT_EQ(nkos::GetLastError(), 12002u);
  EXPECT_EQ(x.Status(), std::nullopt);
  EXPECT_EQ(server.Requests().size(), 1u);  // it did reach the server
}

// A bad name is reported when the request is sent: the connection and the file are still created,
// and a malformed name gives the same error as one that does not resolve.
TEST(Http, UnresolvableOrMalformedServer) {
  struct Case {
    const char16_t* server;
    uint32_t error;
  };
  const Case cases[] = {
      {u"no-such-host.invalid", 12007},
      {u"127.0.0.1/evil?", 12007},  // would change the URL's path
      {u"user@127.0.0.1", 12007},
      {u"a b", 12007},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NkStringUtils::ToUtf8(c.server));
    CNkInternetSession session;
    std::unique_ptr<CNkHttpConnection> conn(session.GetHttpConnection(c.server, 0, 80));
    ASSERT_TRUE(conn);
    std::unique_ptr<CNkHttpFile> file(conn->OpenRequest(1, u"/"));
    EXPECT_FALSE(file->SendRequest());
    EXPECT_EQ(nkos::GetLastError(), c.error);
  }
  CNkInternetSession session;
  // A null or empty name is the exception; it is refused here, so callers must check for a null
  // connection.
  EXPECT_EQ(session.GetHttpConnection(nullptr), nullptr);
  EXPECT_EQ(session.GetHttpConnection(u""), nullptr);
}

TEST(Http, Redirects) {
  LoopbackHttpServer server;
  // The hops use absolute addresses while /old redirects to a relative one, so both forms of
  // Location are covered.
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  server.SetAnswer("/old", HttpAnswer::Redirect(302, "/new"));
  server.SetAnswer("/new", HttpAnswer::Text(200, "moved here"));
  server.SetAnswer("/loop", HttpAnswer::Redirect(302, "/loop"));
  server.SetAnswer("/ftp", HttpAnswer::Redirect(302, "ftp://127.0.0.1/x"));
  // Builds the chain /hop0 to /hop5, which takes exactly five redirects.
  for (int i = 0; i < 5; ++i)
    server.SetAnswer("/hop" + std::to_string(i),
                     HttpAnswer::Redirect(301, base + "/hop" + std::to_string(i + 1)));
  server.SetAnswer("/hop5", HttpAnswer::Text(200, "five hops"));

  Exchange a(server.Port(), 1, u"/old");
  ASSERT_TRUE(a.Send());
  EXPECT_EQ(a.Status(), 200u);
  EXPECT_EQ(a.Body(), "moved here");

  Exchange b(server.Port(), 1, u"/hop0");  // five redirects are allowed
  ASSERT_TRUE(b.Send());
  EXPECT_EQ(b.Body(), "five hops");

  Exchange loop(server.Port(), 1, u"/loop");
  // /loop points at itself, so nothing but the limit can end it; going over the limit fails the
  // send with 12004.
  EXPECT_FALSE(loop.Send());
  EXPECT_EQ(nkos::GetLastError(), 12004u);
  // Two requests for /old and /new, six for /hop0 to /hop5 and six for /loop make 14.
  EXPECT_EQ(server.Requests().size(), 2u + 6u + 6u);  // the first try and five more

  Exchange ftp(server.Port(), 1, u"/ftp");  // only http and https are followed
  EXPECT_FALSE(ftp.Send());
  EXPECT_EQ(ftp.Status(), std::nullopt);
}

// Compares the two ways of reading: ReadString packs bytes into 16-bit units piece by piece,
// ReadAll returns them unchanged.
TEST(Http, BodyWithNulAndPieces) {
  LoopbackHttpServer server;
  // The length 7 is given because a string built from the bare literal would end at the first NUL.
  server.SetAnswer("/nul", HttpAnswer::Text(200, std::string("ab\0cd\0e", 7)));
  Exchange x(server.Port(), 1, u"/nul");
  ASSERT_TRUE(x.Send());
  CNkString piece;
  ASSERT_TRUE(x.file->ReadString(piece));
  // Two bytes to a unit, low byte first; the odd last byte padded with 0.
  EXPECT_EQ(piece.str(), (std::u16string{0x6261, 0x6300, 0x0064, 0x0065}));
  // At the end of the body ReadString returns false and also empties the piece, so a loop on its
  // result cannot handle the last piece twice.
  EXPECT_FALSE(x.file->ReadString(piece));
  EXPECT_TRUE(piece.IsEmpty());

  Exchange y(server.Port(), 1, u"/nul");
  ASSERT_TRUE(y.Send());
  EXPECT_EQ(y.Body(), std::string("ab\0cd\0e", 7));  // every byte, NULs included

  // An odd size of more than two pieces covers full pieces, a short last one and the pad byte
  // together: 4096 + 4096 + 1809 = 10001, and 1809 bytes need 905 units.
  std::string big(10001, '\0');
  // 26 does not divide 4096, so a lost or repeated piece would shift the letters and show in the
  // comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 26);
  server.SetAnswer("/big", HttpAnswer::Text(200, big));
  Exchange z(server.Port(), 1, u"/big");
  ASSERT_TRUE(z.Send());
  std::string joined;
  std::vector<int> sizes;
  while (z.file->ReadString(piece)) {
    sizes.push_back(piece.GetLength());
    for (char16_t u : piece.str()) {
      // Undoes the packing, low byte first: 0x4241 gives "A", then "B".
      joined += static_cast<char>(u & 0xFF);
      joined += static_cast<char>(u >> 8);
    }
  }
  EXPECT_EQ(sizes, (std::vector<int>{2048, 2048, 905}));  // 4096 bytes a piece; 1809 left
  joined.resize(big.size());                              // drop the pad byte
  EXPECT_EQ(joined, big);
}

// The limit is inclusive: 67,108,864 bytes pass, and one more fails the whole request instead of
// returning a shortened body.
TEST(Http, BodyCap) {
  constexpr size_t kCap = 64u << 20;
  LoopbackHttpServer server;
  server.SetAnswer("/cap", HttpAnswer::Generated(kCap));
  server.SetAnswer("/over", HttpAnswer::Generated(kCap + 1));
  Exchange ok(server.Port(), 1, u"/cap");
  ASSERT_TRUE(ok.Send());
  EXPECT_EQ(ok.Body().size(), kCap);
  Exchange over(server.Port(), 1, u"/over");
  EXPECT_FALSE(over.Send());
  EXPECT_EQ(nkos::GetLastError(), 12004u);
  // The status is dropped together with the body, so a caller cannot take the request for a
  // success.
  EXPECT_EQ(over.Status(), std::nullopt);
}

TEST(Http, AgentAndBasicAuthentication) {
  LoopbackHttpServer server;
  server.SetAnswer("/a", {});
  CNkInternetSession session(u"NorkaTest/1.0");
  // The user name and password belong to the connection, and the request sends them without being
  // asked. The password contains a colon, which must go through unchanged, as the first colon
  // alone ends the user name.
  std::unique_ptr<CNkHttpConnection> conn(
      session.GetHttpConnection(u"127.0.0.1", 0, server.Port(), u"gis", u"s3cr:et"));
  std::unique_ptr<CNkHttpFile> file(conn->OpenRequest(1, u"/a"));
  ASSERT_TRUE(file->SendRequest());
  const RecordedRequest r = OnlyRequest(server);
  EXPECT_EQ(r.HeaderValues("User-Agent"), std::vector<std::string>{"NorkaTest/1.0"});
  EXPECT_EQ(r.HeaderValues("Authorization"), std::vector<std::string>{"Basic Z2lzOnMzY3I6ZXQ="});
}

// Requests from one client port share one TCP connection, so equal remotePort values show the
// reuse.
TEST(Http, OneConnectionIsKeptAlive) {
  LoopbackHttpServer server;
  server.SetAnswer("/k", HttpAnswer::Text(200, "k"));
  CNkInternetSession session;
  std::unique_ptr<CNkHttpConnection> conn(
      session.GetHttpConnection(u"127.0.0.1", kKeepConnection, server.Port()));
  for (int i = 0; i < 3; ++i) {
    // The file is destroyed on each pass, so the open connection must outlive it for the next
    // request to use.
    std::unique_ptr<CNkHttpFile> file(conn->OpenRequest(1, u"/k"));
    ASSERT_TRUE(file->SendRequest());
  }
  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].remotePort, r[1].remotePort);
  EXPECT_EQ(r[1].remotePort, r[2].remotePort);
}

// A file must keep alive whatever it needs from its session and connection. Raw pointers are used
// so that the test sets the order of destruction itself.
TEST(Http, AnyOrderOfDestruction) {
  LoopbackHttpServer server;
  server.SetAnswer("/d", HttpAnswer::Text(200, "still here"));
  auto* session = new CNkInternetSession;
  CNkHttpConnection* conn = session->GetHttpConnection(u"127.0.0.1", 0, server.Port());
  CNkHttpFile* file = conn->OpenRequest(1, u"/d");
  session->Close();
  delete session;
  delete conn;
  // Sent after both parents are gone, so the transfer itself depends on what the file still holds.
  ASSERT_TRUE(file->SendRequest());
  std::string body;
  EXPECT_TRUE(file->ReadAll(body));
  EXPECT_EQ(body, "still here");
  delete file;
}

TEST(Http, AccessTypes) {
  LoopbackHttpServer server;
  server.SetAnswer("/p", HttpAnswer::Text(200, "direct"));
  // The explicit proxy is given as host:port, while the environment variable below takes a full
  // URL. Nothing listens on either port, so a request that goes through a proxy fails visibly.
  const std::u16string deadProxy = U16("127.0.0.1:" + std::to_string(UnusedPort()));
  const std::string deadProxyUrl = "http://127.0.0.1:" + std::to_string(UnusedPort());
  // The environment's proxy, now without an exception for the loopback address.
  nktest::ScopedEnv np("NO_PROXY", std::nullopt), lnp("no_proxy", std::nullopt);
  nktest::ScopedEnv hp("http_proxy", deadProxyUrl);
  struct Case {
    const char* what;
    uint32_t access;
    const char16_t* proxy;
    const char16_t* bypass;
    bool reaches;
  };
  // The rows hold pointers into deadProxy, which must stay alive and unchanged until the loop
  // ends.
  const Case cases[] = {
      {"0 takes http_proxy from the environment", 0, nullptr, nullptr, false},
      {"1 goes direct whatever the environment says", 1, nullptr, nullptr, true},
      {"3 uses the given proxy", 3, deadProxy.c_str(), nullptr, false},
      {"3 with the host in the bypass list goes direct", 3, deadProxy.c_str(),
       u"example.com;127.0.0.1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exchange x(server.Port(), 1, u"/p", nullptr, c.access, c.proxy, c.bypass);
    // The answer "direct" proves that the server was reached, and 12029 that the dead proxy was
    // tried.
    EXPECT_EQ(x.Send(), c.reaches);
    if (c.reaches)
      EXPECT_EQ(x.Body(), "direct");
    else
      EXPECT_EQ(nkos::GetLastError(), 12029u);
  }
}

}  // namespace
