// CNkDBConnectionInfo: where a database lives. Outside databases are named by a URL
// (http[s]://[user[:password]@]host[:port][/path]) or by "key=value;..." with the usual keys;
// a password never shows in a text this class makes.
#include <charconv>
#include <vector>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "nkcore/dbdatasource.h"

NK_IMPLEMENT_CLASS(CNkDBConnectionInfo, CNkObject)

using namespace nkcore;

namespace {

// Strips spaces and tabs only; line breaks stay. A blank text gives an empty string.
std::u16string Trimmed(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return std::u16string(s);
}

// The whole trimmed text must be a number from 0 to 65535. "80x" fails because parsing stops
// before the end, "70000" by range, and an empty text outright. On failure port keeps its earlier
// value.
bool ParsePort(std::u16string_view text, int& port) {
  std::string t = U8(Trimmed(text));
  int v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || v < 0 || v > 65535)
    return false;
  port = v;
  return true;
}

// Port 0 means that a "key=value" text named none; ParseUrl always sets a port.
struct Parsed {
  std::u16string server, database, user, password, provider;
  int port = 0;
  bool secure = false;
  std::u16string masked;  // the text with the password as "***"
};

bool ParseUrl(std::u16string_view text, Parsed& p) {
  const bool https = StartsWithNoCase(text, u"https://");
  std::u16string_view rest = text.substr(https ? 8 : 7);
  p.secure = https;
  p.port = https ? 443 : 80;
  size_t slash = rest.find(u'/');
  std::u16string_view authority = rest.substr(0, slash);
  if (slash != std::u16string_view::npos) p.database = std::u16string(rest.substr(slash));
  std::u16string maskedAuthority(authority);
  // The last '@' ends the user part and the first ':' in it ends the name, so "ann:a:b@c@db1"
  // gives the password "a:b@c". Nothing is percent-decoded.
  size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) {
    std::u16string_view info = authority.substr(0, at);
    size_t colon = info.find(u':');
    p.user = std::u16string(info.substr(0, colon));
    if (colon != std::u16string_view::npos) {
      p.password = std::u16string(info.substr(colon + 1));
      maskedAuthority = p.user + u":***" + std::u16string(authority.substr(at));
    }
    authority = authority.substr(at + 1);
  }
  // Built before the port and server are checked, so that a failure there still has a text to
  // show.
  p.masked =
      std::u16string(text.substr(0, https ? 8 : 7)) + maskedAuthority +
      (slash != std::u16string_view::npos ? std::u16string(rest.substr(slash)) : std::u16string());
  size_t colon = authority.rfind(u':');
  if (colon != std::u16string_view::npos && authority.find(u']') == std::u16string_view::npos) {
    // An explicit port replaces the scheme's default; "db1:" with nothing after the colon is
    // refused.
    if (!ParsePort(authority.substr(colon + 1), p.port)) return false;
    authority = authority.substr(0, colon);
  }
  p.server = std::u16string(authority);
  return !p.server.empty();
}

// Splits at ';' outside double quotes; values may be quoted ("" inside a quoted value is one ").
bool ParsePairs(std::u16string_view text, Parsed& p) {
  // Reads character by character. Errors only clear ok and the scan goes on, so the masked text
  // can cover all pairs. Server = db1; Password="a;""b" gives the server db1, the password a;"b
  // and the masked text server=db1;password=***.
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  std::u16string key, value;
  bool inKey = true, quoted = false, wasQuoted = false, closed = false, ok = true;
  auto finish = [&]() {
    std::u16string k = Trimmed(key);
    std::u16string v = wasQuoted ? value : Trimmed(value);
    // Blank segments, as in ";;" or after a last ';', are ignored. A segment with text but no '='
    // or no key makes the whole text invalid.
    if (!k.empty() || !Trimmed(value).empty()) {
      if (inKey || k.empty()) ok = false;
      pairs.emplace_back(Fold(k), v);
    }
    key.clear();
    value.clear();
    inKey = true;
    wasQuoted = false;
    closed = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          value.push_back(u'"');
          ++i;
        } else {
          quoted = false;
          closed = true;
        }
      } else {
        value.push_back(c);
      }
    } else if (c == u';') {
      finish();
    } else if (closed) {
      // After a quoted value only blanks may come before the ';'.
      if (c != u' ' && c != u'\t') ok = false;
    } else if (inKey && c == u'=') {
      // Only the first '=' separates; later ones belong to the value, so "path=a=b" gives "a=b".
      inKey = false;
    } else if (!inKey && c == u'"' && Trimmed(value).empty()) {
      // A quote opens a quoted value only when nothing but blanks came before it, and those blanks
      // are dropped. Further in, as in ab"c, it is an ordinary character.
      quoted = true;
      wasQuoted = true;
      value.clear();
    } else {
      (inKey ? key : value).push_back(c);
    }
  }
  if (quoted) ok = false;
  // The last pair needs no ';', so it is closed here.
  finish();
  // Keys were folded, so their case does not matter. When a key or one of its synonyms is
  // repeated, the last one wins; unknown keys are ignored. A bad port fails the text even if a
  // later one is good.
  for (const auto& [k, v] : pairs) {
    if (k == u"server" || k == u"host" || k == u"data source")
      p.server = v;
    else if (k == u"port")
      ok = ParsePort(v, p.port) && ok;
    else if (k == u"database" || k == u"path" || k == u"initial catalog")
      p.database = v;
    else if (k == u"user" || k == u"uid" || k == u"user id")
      p.user = v;
    else if (k == u"password" || k == u"pwd")
      p.password = v;
    else if (k == u"provider")
      p.provider = v;
  }
  // The error text shows the keys and values, but never the password.
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) p.masked += u";";
    const auto& [k, v] = pairs[i];
    p.masked += k + u"=" + (k == u"password" || k == u"pwd" ? std::u16string(u"***") : v);
  }
  return ok && !p.server.empty();
}

}  // namespace

namespace nkcore {
CNkDBConnectionInfo* MakeConnectionInfo(const std::u16string& database) {
  CNkDBConnectionInfo* info = Access::New<CNkDBConnectionInfo>();
  info->SetDatabase(database.c_str());
  Access::SetProvider(info, u"sqlite");
  return info;
}
}  // namespace nkcore

CNkDBConnectionInfo::CNkDBConnectionInfo() = default;
CNkDBConnectionInfo::~CNkDBConnectionInfo() = default;

CNkDBConnectionInfo* CNkDBConnectionInfo::FromConnectionString(const NkWChar* text,
                                                               CNkObject* error) {
  std::u16string t = Trimmed(View(text));
  Parsed p;
  const bool url = StartsWithNoCase(t, u"http://") || StartsWithNoCase(t, u"https://");
  const bool ok = !t.empty() && (url ? ParseUrl(t, p) : ParsePairs(t, p));
  // Nothing has been allocated yet, so a failure leaves nothing to release. The error gets the
  // masked text instead of the input; for a blank input it is empty.
  if (!ok) {
    Raise(error, 5, err::kBadConnString, {p.masked});
    return nullptr;
  }
  CNkDBConnectionInfo* info = new CNkDBConnectionInfo();
  info->m_server = CNkString(p.server);
  info->m_port = p.port;
  info->m_database = CNkString(p.database);
  info->m_user = CNkString(p.user);
  info->m_password = CNkString(p.password);
  info->m_provider = CNkString(p.provider);
  info->m_secure = p.secure;
  return info;
}

const NkWChar* CNkDBConnectionInfo::GetServer() const {
  return m_server.c_str();
}
int CNkDBConnectionInfo::GetPort() const {
  return m_port;
}
const NkWChar* CNkDBConnectionInfo::GetDatabase() const {
  return m_database.c_str();
}
void CNkDBConnectionInfo::SetDatabase(const NkWChar* path) {
  m_database = CNkString(path);
}
const NkWChar* CNkDBConnectionInfo::GetUser() const {
  return m_user.c_str();
}
// This is the password in clear; use ToString for messages.
const NkWChar* CNkDBConnectionInfo::GetPassword() const {
  return m_password.c_str();
}
const NkWChar* CNkDBConnectionInfo::GetProvider() const {
  return m_provider.c_str();
}
bool CNkDBConnectionInfo::IsSecure() const {
  return m_secure;
}

// Meant for display. FromConnectionString cannot rebuild the object from it, because the password
// is masked, the secure flag is absent and values are not quoted. An empty password shows as
// nothing, so a reader can tell whether one is set.
CNkString CNkDBConnectionInfo::ToString() const {
  std::u16string s = u"Server=" + m_server.str() + u";Port=" + Decimal(m_port) + u";Database=" +
                     m_database.str() + u";User=" + m_user.str() + u";Password=" +
                     (m_password.IsEmpty() ? u"" : u"***") + u";Provider=" + m_provider.str();
  return CNkString(std::move(s));
}
