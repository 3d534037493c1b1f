// nkmodeldb registry add-token | add-source | add-depot: the operator's edits of an install
// folder's registry ("NorkaCore.json"), made by the core's registry writer (lock, re-read,
// checks, atomic rewrite), so a new installation gets its first administrator token without
// writing salted hashes by hand.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "nkcore/registry_edits.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"

namespace nkmodeldb {
namespace {

const char kRegistryUsage[] =
    "usage: nkmodeldb registry add-token --user NAME [--admin] [--expiry DATE] [--stdin]\n"
    "                                    [--home DIR]\n"
    "       nkmodeldb registry add-source NAME PATH [--access JSON] [--home DIR]\n"
    "       nkmodeldb registry add-depot NAME FOLDER [--desc TEXT] [--access JSON] [--home DIR]\n"
    "  add-token reads the token from standard input with --stdin; otherwise it makes one and\n"
    "  prints it once. DATE is \"YYYY-MM-DD\" or \"YYYY-MM-DD hh:mm:ss\" (local time).\n";

// The core's error object of one edit, released at the end of the command.
class Status {
 public:
  Status() : m_o(new CNkObject()) {}
  ~Status() { m_o->Release(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  CNkObject* get() const { return m_o; }
  int Report(const std::string& what) const {
    std::fprintf(stderr, "nkmodeldb registry %s: error %d %s\n", what.c_str(), m_o->GetErrorCode(),
                 NkStringUtils::ToUtf8(m_o->GetErrorMsg()).c_str());
    return 1;
  }

 private:
  CNkObject* m_o;
};

void OnlyOptions(const Args& a, const std::set<std::string>& allowed, size_t positional) {
  for (const auto& [key, value] : a.options)
    if (!allowed.count(key)) throw std::invalid_argument("unknown option --" + key);
  if (a.positional.size() != positional + 1)
    throw std::invalid_argument("wants " + std::to_string(positional) + " arguments");
}

std::u16string Wide(const std::string& utf8) {
  return NkStringUtils::FromUtf8(utf8);
}

// 32 random bytes in base64url (43 characters): no character a shell or a URL would change.
std::string NewToken() {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char b[33] = {};
  if (!nkos::RandomBytes(b, 32)) throw std::runtime_error("the kernel gave no random bytes");
  std::string out;
  for (int i = 0; i < 33; i += 3) {
    const unsigned v = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8) | b[i + 2];
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  out.resize(43);
  return out;
}

// One line of standard input without its line end; the token may not be empty.
std::string TokenFromStdin() {
  std::string line;
  if (!std::getline(std::cin, line)) throw std::invalid_argument("no token on standard input");
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

int AddToken(const Args& a) {
  OnlyOptions(a, {"user", "admin", "expiry", "stdin", "home"}, 0);
  if (!a.Has("user")) throw std::invalid_argument("add-token wants --user NAME");
  const bool given = a.Has("stdin");
  const std::string token = given ? TokenFromStdin() : NewToken();
  const std::u16string user = Wide(a.Get("user")), expiry = Wide(a.Get("expiry"));
  Status st;
  if (!nkcore::RegistryAddAccessToken(Wide(token).c_str(), user.c_str(), a.Has("admin"),
                                      expiry.c_str(), st.get()))
    return st.Report("add-token");
  // The store keeps only a hash: this is the one time the made token is shown.
  if (!given) std::printf("%s\n", token.c_str());
  std::fprintf(stderr, "nkmodeldb registry: token of user %s added%s\n", a.Get("user").c_str(),
               a.Has("admin") ? " (administrator)" : "");
  return 0;
}

int AddSource(const Args& a) {
  OnlyOptions(a, {"access", "home"}, 2);
  Status st;
  const std::string access = a.Get("access");
  if (!nkcore::RegistryAddDataSource(Wide(a.positional[1]).c_str(), Wide(a.positional[2]).c_str(),
                                     a.Has("access") ? access.c_str() : nullptr, st.get()))
    return st.Report("add-source");
  std::fprintf(stderr, "nkmodeldb registry: data source %s added\n", a.positional[1].c_str());
  return 0;
}

int AddDepot(const Args& a) {
  OnlyOptions(a, {"desc", "access", "home"}, 2);
  Status st;
  const std::string access = a.Get("access");
  const std::u16string desc = Wide(a.Get("desc"));
  if (!nkcore::RegistryAddDepot(Wide(a.positional[1]).c_str(), Wide(a.positional[2]).c_str(),
                                desc.c_str(), a.Has("access") ? access.c_str() : nullptr, st.get()))
    return st.Report("add-depot");
  std::fprintf(stderr, "nkmodeldb registry: depot %s added\n", a.positional[1].c_str());
  return 0;
}

}  // namespace

int CmdRegistry(const Args& a) {
  const std::string sub = a.positional.empty() ? "" : a.positional[0];
  // The install folder is read once, at the first call into the core.
  if (a.Has("home")) ::setenv("NORKA_HOME", a.Get("home").c_str(), 1);
  try {
    if (sub == "add-token") return AddToken(a);
    if (sub == "add-source") return AddSource(a);
    if (sub == "add-depot") return AddDepot(a);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "nkmodeldb registry %s: %s\n%s", sub.c_str(), e.what(), kRegistryUsage);
    return 2;
  }
  std::fputs(kRegistryUsage, stderr);
  return 2;
}

}  // namespace nkmodeldb
