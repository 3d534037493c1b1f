// Reading "NorkaCore.json" into a snapshot: members, defaults and the rules each entry must pass.
#include <charconv>
#include <filesystem>

#include "common/text.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "process/debug_log.h"
#include "registry/crypto.h"
#include "registry/snapshot.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here are objects.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nkcore {
namespace {

using Json = nlohmann::ordered_json;

// Relative paths hang below the install folder; '\' and '/' are both accepted.
std::u16string AbsolutePath(std::string_view utf8, const std::u16string& installDir) {
  // Backslashes become slashes first, because std::filesystem on POSIX treats '\' as an ordinary
  // character. With the install folder "/opt/app/", "data\tiles/" turns into "data/tiles/", is
  // joined to "/opt/app/data/tiles/" and comes back as "/opt/app/data/tiles".
  std::string p(utf8);
  for (auto& c : p)
    if (c == '\\') c = '/';
  std::filesystem::path path(p);
  if (!path.is_absolute()) path = std::filesystem::path(U8(installDir)) / path;
  // Normalising is purely lexical: "a/../b" becomes "b" without touching the disk, so links stay
  // unresolved and the path need not exist. The loop below drops trailing slashes but leaves a
  // lone "/" intact; callers that need a folder form add the slash back.
  std::string norm = path.lexically_normal().generic_string();
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  return U16(norm);
}

// Matches the exact lower-case words; any other text or type returns false and leaves out
// unchanged.
bool ParseLevel(const Json& v, Level& out) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s == "none")
    out = Level::None;
  else if (s == "read")
    out = Level::Read;
  else if (s == "write")
    out = Level::Write;
  else
    return false;
  return true;
}

// One bad member fails the whole rule, so callers drop the entry instead of registering it with a
// half-read rule. On false, out may already hold some of the members and must not be used.
bool ParseAccess(const Json& v, AccessRule& out) {
  out = AccessRule{};
  // An explicit null counts as a rule with nothing set and yields the default AccessRule.
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  if (auto it = v.find("anonymous"); it != v.end() && !ParseLevel(*it, out.anonymous)) return false;
  if (auto it = v.find("authenticated"); it != v.end() && !ParseLevel(*it, out.authenticated))
    return false;
  if (auto it = v.find("users"); it != v.end()) {
    if (!it->is_object()) return false;
    for (auto u = it->begin(); u != it->end(); ++u) {
      Level l;
      if (!ParseLevel(u.value(), l)) return false;
      // User names are folded here because the lookup of a user's level compares them with an
      // already folded key by plain equality.
      out.users.emplace_back(Fold(U16(u.key())), l);
    }
  }
  return true;
}

// The pointer refers into o and holds only while that tree is unchanged. A member that is present
// but null gives a pointer to a JSON null, not nullptr, so callers that accept null test for it
// themselves.
const Json* Member(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

bool GetString(const Json& o, const char* key, std::string& out) {
  const Json* v = Member(o, key);
  if (v == nullptr || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

// Negative numbers, fractions and strings are refused. The result counts only when true is
// returned: for a value above max, out has already been overwritten. With max 0xFFFFFFFF,
// 4294967296 is stored in out and then answered with false.
bool GetUnsigned(const Json& o, const char* key, uint64_t max, uint64_t& out) {
  const Json* v = Member(o, key);
  if (v == nullptr) return false;
  if (v->is_number_unsigned())
    out = v->get<uint64_t>();
  else if (v->is_number_integer() && v->get<int64_t>() >= 0)
    out = static_cast<uint64_t>(v->get<int64_t>());
  else
    return false;
  return out <= max;
}

// Only logs; the caller must continue its loop itself. index is the zero-based position in the
// JSON list, counting entries skipped earlier.
void Skip(const char* what, size_t index, const char* why) {
  DebugLine(std::string("NorkaCore.json: ") + what + " " + std::to_string(index) +
            " skipped: " + why);
}

// Members are judged one by one: a missing or unusable one keeps the value the snapshot already
// has, and the others still apply. A jwtKey or hintSalt left empty here is filled by
// Registry::Parse.
void ReadSecurity(const Json& tree, Snapshot& out) {
  const Json* sec = Member(tree, "security");
  if (sec == nullptr) return;
  if (const Json* v = Member(*sec, "enabled"); v != nullptr && v->is_boolean())
    out.securityEnabled = v->get<bool>();
  std::string key;
  if (GetString(*sec, "jwtKey", key)) {
    // The key must be at least 16 characters, all between space (0x20) and tilde (0x7E). One
    // character outside that range rejects the whole key.
    bool ascii = key.size() >= 16;
    for (unsigned char c : key)
      if (c < 0x20 || c > 0x7E) ascii = false;
    if (ascii)
      out.jwtKey = key;
    else
      DebugLine("NorkaCore.json: security.jwtKey must be 16 or more ASCII characters; ignored");
  }
  uint64_t n = 0;
  // Zero is refused separately because GetUnsigned checks only the upper bound. The accepted
  // range, 1 to 100000000, fits an int, so the cast loses nothing.
  if (GetUnsigned(*sec, "tokenIterations", 100000000, n) && n >= 1)
    out.tokenIterations = static_cast<int>(n);
  if (GetUnsigned(*sec, "jwtMaxAgeSeconds", 0x7FFFFFFF, n))
    out.jwtMaxAgeSeconds = static_cast<int64_t>(n);
  std::string salt;
  std::vector<uint8_t> bytes;
  if (GetString(*sec, "hintSalt", salt)) {
    if (crypto::Base64Decode(salt, bytes) && bytes.size() == 16)
      out.hintSalt = bytes;
    else
      DebugLine("NorkaCore.json: security.hintSalt is not base64 of 16 bytes; ignored");
  }
}

// Follows the same rule as ReadSecurity: a bad value never fails the load and leaves that setting
// alone. The bound 0x7FFFFFFF keeps the numbers within a signed 32-bit range as well.
void ReadSettings(const Json& tree, Snapshot& out) {
  if (const Json* diag = Member(tree, "diagnostics")) {
    std::string log;
    if (GetString(*diag, "debugLog", log)) {
      if (log == "file" || log == "stderr" || log == "off")
        out.debugLog = log;
      else
        DebugLine("NorkaCore.json: diagnostics.debugLog must be file, stderr or off");
    }
    if (const Json* t = Member(*diag, "trace"); t != nullptr && t->is_boolean())
      out.trace = t->get<bool>();
  }
  if (const Json* db = Member(tree, "database")) {
    uint64_t n = 0;
    if (GetUnsigned(*db, "busyTimeoutMs", 0x7FFFFFFF, n))
      out.busyTimeoutMs = static_cast<uint32_t>(n);
    if (GetUnsigned(*db, "queryTimeMs", 0x7FFFFFFF, n)) out.queryTimeMs = static_cast<uint32_t>(n);
    if (GetUnsigned(*db, "idleCloseSeconds", 0x7FFFFFFF, n))
      out.idleCloseSeconds = static_cast<uint32_t>(n);
    // Below 64 KiB the core's own statements (schema reads, tile rows) would start to fail.
    if (GetUnsigned(*db, "maxValueBytes", 0x7FFFFFFF, n)) {
      if (n >= (64u << 10))
        out.maxValueBytes = static_cast<uint32_t>(n);
      else
        DebugLine("NorkaCore.json: database.maxValueBytes below 65536 ignored");
    }
  }
}

// An entry is appended only after all its checks pass, so a skipped one leaves no trace in the
// snapshot. RegistryAddDepot depends on this: it parses the edited tree and looks for the new name
// to learn whether readers would accept the entry.
void ReadDepots(const Json& tree, const std::u16string& installDir, Snapshot& out) {
  const Json* list = Member(tree, "depots");
  if (list == nullptr || !list->is_array()) return;
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& e = (*list)[i];
    std::string name, path;
    if (!GetString(e, "name", name) || name.empty()) {
      Skip("depot", i, "no name");
      continue;
    }
    // Depot files are addressed as name + "/" + rest, and matching expects the first separator
    // right after the name; a name with its own separator would blur that boundary.
    if (name.find_first_of("/\\") != std::string::npos) {
      Skip("depot", i, "name holds a separator");
      continue;
    }
    if (!GetString(e, "path", path) || path.empty()) {
      Skip("depot", i, "no path");
      continue;
    }
    DepotEntry d;
    d.name = U16(name);
    d.key = NameKey(d.name);
    // FindDepot sees the entries accepted so far, so the first of two equal names wins. An earlier
    // entry that was skipped does not reserve its name.
    if (out.FindDepot(d.name) != nullptr) {
      Skip("depot", i, "name used twice");
      continue;
    }
    if (const Json* a = Member(e, "dataSourceAccess"); a != nullptr && !ParseAccess(*a, d.access)) {
      Skip("depot", i, "bad dataSourceAccess");
      continue;
    }
    d.path = AbsolutePath(path, installDir);
    // Depot paths end in a slash because resolution appends the rest directly: "/srv/maps/" +
    // "a.nkd". The test keeps a depot at "/" from becoming "//".
    if (d.path.empty() || d.path.back() != u'/') d.path.push_back(u'/');
    // The definition is a copy of the whole entry, so members this reader does not know survive in
    // it; only path is replaced, by its absolute form.
    Json def = e;
    def["path"] = U8(d.path);
    std::string text;
    NkWriteJson(def, text);
    d.def = U16(text);
    out.depots.push_back(std::move(d));
  }
}

// Works like ReadDepots, but names may contain separators and paths get no trailing slash, since
// package resolution inserts its own "/". Whether the file exists is not checked here; that
// happens when the name is resolved.
void ReadSources(const Json& tree, const std::u16string& installDir, Snapshot& out) {
  const Json* list = Member(tree, "dataSources");
  if (list == nullptr || !list->is_array()) return;
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& e = (*list)[i];
    std::string name, path, kind;
    if (!GetString(e, "name", name) || name.empty()) {
      Skip("data source", i, "no name");
      continue;
    }
    if (!GetString(e, "path", path) || path.empty()) {
      Skip("data source", i, "no path");
      continue;
    }
    SourceEntry s;
    s.name = NormaliseName(U16(name));
    // FindSource compares this key with NameKey of the name it is given, so both must be built the
    // same way or the entry could not be found.
    s.key = Fold(s.name);
    if (out.FindSource(s.name) != nullptr) {
      Skip("data source", i, "name used twice");
      continue;
    }
    if (const Json* a = Member(e, "access"); a != nullptr && !ParseAccess(*a, s.access)) {
      Skip("data source", i, "bad access");
      continue;
    }
    // Without a kind string the entry keeps its initial kind. An unknown word skips the entry
    // instead of falling back to that.
    if (GetString(e, "kind", kind)) {
      if (kind == "model")
        s.kind = SourceKind::Model;
      else if (kind == "tilestore")
        s.kind = SourceKind::TileStore;
      else if (kind == "package")
        s.kind = SourceKind::Package;
      else {
        Skip("data source", i, "unknown kind");
        continue;
      }
    }
    s.path = AbsolutePath(path, installDir);
    out.sources.push_back(std::move(s));
  }
}

// Each accepted record has a usable user, hash and hint; a defect in any member drops that record
// alone. Optional members with a wrong type also drop it, so a mistyped admin or expiry is never
// replaced by a default.
void ReadTokens(const Json& tree, Snapshot& out) {
  const Json* list = Member(tree, "accessTokens");
  if (list == nullptr || !list->is_array()) return;
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& e = (*list)[i];
    std::string user, hash, hint;
    TokenRecord r;
    if (!GetString(e, "user", user) || !ValidUserName(U16(user))) {
      Skip("access token", i, "bad user");
      continue;
    }
    r.user = U16(user);
    r.userKey = Fold(r.user);
    // One record per user is a rule Registry::Verify needs: its cache remembers only the user key
    // and finds the record again through FindUser.
    if (out.FindUser(r.user) != nullptr) {
      Skip("access token", i, "user listed twice");
      continue;
    }
    if (const Json* a = Member(e, "admin"); a != nullptr) {
      if (!a->is_boolean()) {
        Skip("access token", i, "bad admin");
        continue;
      }
      r.admin = a->get<bool>();
    }
    if (const Json* x = Member(e, "expiry"); x != nullptr && !x->is_null()) {
      uint64_t v = 0;
      if (!GetUnsigned(e, "expiry", 0xFFFFFFFF, v)) {
        Skip("access token", i, "bad expiry");
        continue;
      }
      r.expiry = static_cast<uint32_t>(v);
    }
    if (!GetString(e, "hash", hash) || !ParseHash(hash, r)) {
      Skip("access token", i, "bad hash");
      continue;
    }
    unsigned h = 0;
    // The character test does what from_chars does not: it refuses upper-case digits, and a text
    // such as "1g", which from_chars would read as 1 without an error. "a7" gives 167.
    if (!GetString(e, "hint", hint) || hint.size() != 2 ||
        hint.find_first_not_of("0123456789abcdef") != std::string::npos ||
        std::from_chars(hint.data(), hint.data() + 2, h, 16).ec != std::errc()) {
      Skip("access token", i, "bad hint");
      continue;
    }
    r.hint = static_cast<uint8_t>(h);
    out.tokens.push_back(std::move(r));
  }
}

}  // namespace

// Strips a UTF-8 byte order mark, which is not part of JSON, then insists on an object at the top.
// On false the tree may still hold what was parsed, for instance an array.
bool ReadRegistryText(std::string_view text, Json& tree, std::string& err) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  if (!NkParseJson(text, tree, err)) return false;
  if (!tree.is_object()) {
    err = "not an object";
    return false;
  }
  return true;
}

// Has no failure result: unusable parts are logged or passed over. out should be a fresh Snapshot,
// because the lists are appended to and names already present count as duplicates.
void ParseRegistry(const Json& tree, const std::u16string& installDir, Snapshot& out) {
  std::string cache;
  if (GetString(tree, "cachePath", cache) && !cache.empty()) {
    out.cachePath = AbsolutePath(cache, installDir);
    if (out.cachePath.back() != u'/') out.cachePath.push_back(u'/');
  }
  ReadSecurity(tree, out);
  ReadSettings(tree, out);
  ReadDepots(tree, installDir, out);
  ReadSources(tree, installDir, out);
  ReadTokens(tree, out);
}

// The limit of 64 counts UTF-16 units, so a character outside the basic plane uses two. Quotes,
// backslashes and control characters are refused.
bool ValidUserName(std::u16string_view user) {
  if (user.empty() || user.size() > 64) return false;
  for (char16_t c : user)
    if (c == u'"' || c == u'\\' || c < 0x20 || c == 0x7F) return false;
  // Under code page 936 a name must survive the trip to ANSI and back unchanged, otherwise a
  // caller using ANSI text would name a different user. The answer therefore depends on the
  // process's code page as well as on the name.
  if (NkStringUtils::GetAnsiCodePage() == 936 &&
      NkStringUtils::FromAnsi(NkStringUtils::ToAnsi(user)) != user)
    return false;
  return true;
}

// Splits "pbkdf2-sha256$iterations$salt$key". On false, salt and key in r may already be
// overwritten, so the record must be dropped.
bool ParseHash(std::string_view text, TokenRecord& r) {
  static constexpr std::string_view kScheme = "pbkdf2-sha256$";
  if (text.substr(0, kScheme.size()) != kScheme) return false;
  text.remove_prefix(kScheme.size());
  size_t a = text.find('$');
  if (a == std::string_view::npos) return false;
  size_t b = text.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  int iterations = 0;
  auto res = std::from_chars(text.data(), text.data() + a, iterations);
  // The number must fill its field exactly: "20000" ends at the '$' and passes, while "20000x"
  // stops early and fails. Values too large for an int fail through ec.
  if (res.ec != std::errc() || res.ptr != text.data() + a || iterations < 1) return false;
  if (!crypto::Base64Decode(text.substr(a + 1, b - a - 1), r.salt) || r.salt.size() != 16)
    return false;
  if (!crypto::Base64Decode(text.substr(b + 1), r.key) || r.key.size() != 32) return false;
  r.iterations = iterations;
  return true;
}

// The inverse of ParseHash, which reads the result back only if the salt has 16 bytes, the key 32
// and the iteration count is at least 1.
std::string FormatHash(const TokenRecord& r) {
  return "pbkdf2-sha256$" + std::to_string(r.iterations) + "$" +
         crypto::Base64(r.salt.data(), r.salt.size()) + "$" +
         crypto::Base64(r.key.data(), r.key.size());
}

// The pointer leads into the depots vector, so it holds as long as the snapshot lives and nothing
// more is appended. Once a snapshot is published it is neither changed nor freed.
const DepotEntry* Snapshot::FindDepot(std::u16string_view name) const {
  std::u16string key = NameKey(name);
  for (const auto& d : depots)
    if (d.key == key) return &d;
  return nullptr;
}

// Takes any spelling of the name, since NameKey brings it to the stored form. ReadSources also
// calls this on the half-built list to detect duplicates.
const SourceEntry* Snapshot::FindSource(std::u16string_view name) const {
  std::u16string key = NameKey(name);
  for (const auto& s : sources)
    if (s.key == key) return &s;
  return nullptr;
}

// Ignores case, so both the name as written and a folded user key find the record;
// Registry::Verify passes the latter.
const TokenRecord* Snapshot::FindUser(std::u16string_view user) const {
  for (const auto& t : tokens)
    if (EqualsNoCase(t.user, user)) return &t;
  return nullptr;
}

}  // namespace nkcore
