// Data-source name resolution, rules in order; the first whose form matches decides.
//  1 a registered data-source name
//  2 registered package + "/" + rest ending ".nkd"
//  3 depot + "/" + rest ending ".nkd" or ".nkx" (layers inside a depot's package included)
//  4 an absolute path whose real path lies inside a depot or a registered package (as 3 or 2)
//  5 a bare "x.nkd": the first registered package whose top folder holds it
// Rules 2 to 5 find a file; its rights are those of the file itself, so a registered file keeps
// its own rule under every spelling that reaches it.
#include "registry/name_resolution.h"

#include <sqlite3.h>

#include <unordered_map>

#include "common/text.h"
#include "nkos/NkOsFile.h"

namespace nkcore {
namespace {

bool IsPackagePath(const std::u16string& path) {
  return EndsWithNoCase(path, u".nkx");
}

bool IsPackageEntry(const SourceEntry& e) {
  return e.kind == SourceKind::Package || (e.kind == SourceKind::Detect && IsPackagePath(e.path));
}

// The real path of an existing file (or folder when folder is true), confined to root when given.
bool Existing(const std::u16string& path, bool folder, const std::u16string* root,
              std::string& real) {
  std::string os = nkos::ToOsPath(path);
  if (os.empty()) return false;
  nkos::FileStat st{};
  if (!nkos::Stat(os, st)) return false;
  if (folder ? !st.isDir : !st.isRegular) return false;
  if (!nkos::RealPath(os, real)) return false;
  if (root != nullptr && !nkos::IsWithin(nkos::ToOsPath(*root), real)) return false;
  return true;
}

// rest below a depot: "x.nkd" (a file of any kind) or "x.nkx" (a package folder).
bool ResolveInDepot(const DepotEntry& d, std::u16string_view rest, Resolved& out) {
  if (!SplitRelative(rest)) return false;
  const bool package = EndsWithNoCase(rest, u".nkx");
  if (!package && !EndsWithNoCase(rest, u".nkd")) return false;
  std::u16string path = d.path + std::u16string(rest);
  if (!Existing(path, package, &d.path, out.osPath)) return false;
  out.kind = package ? SourceKind::Package : DetectKind(out.osPath);
  out.access = d.access;
  return true;
}

// rest below a package: a layer database "…/x.nkd".
bool ResolveInPackage(const SourceEntry& p, std::u16string_view rest, Resolved& out) {
  if (!SplitRelative(rest) || !EndsWithNoCase(rest, u".nkd")) return false;
  std::u16string path = p.path + u"/" + std::u16string(rest);
  if (!Existing(path, false, &p.path, out.osPath)) return false;
  out.kind = SourceKind::Model;
  out.access = p.access;
  return true;
}

// name starts with prefix + "/" (prefix in the key form): the rest, else empty.
bool After(std::u16string_view name, std::u16string_view key, std::u16string_view& rest) {
  if (name.size() <= key.size() + 1 || name[key.size()] != u'/') return false;
  if (Fold(name.substr(0, key.size())) != key) return false;
  rest = name.substr(key.size() + 1);
  return true;
}

Level Lower(Level a, Level b) {
  return a < b ? a : b;
}

Level UserLevel(const AccessRule& rule, const std::u16string& userKey) {
  for (const auto& [user, level] : rule.users)
    if (user == userKey) return level;
  return rule.authenticated;
}

// What both rules grant, caller by caller.
AccessRule Narrowest(const AccessRule& a, const AccessRule& b) {
  AccessRule r;
  r.anonymous = Lower(a.anonymous, b.anonymous);
  r.authenticated = Lower(a.authenticated, b.authenticated);
  for (const AccessRule* side : {&a, &b})
    for (const auto& listed : side->users) {
      const std::u16string& user = listed.first;
      bool seen = false;
      for (const auto& known : r.users) seen = seen || known.first == user;
      if (!seen) r.users.emplace_back(user, Lower(UserLevel(a, user), UserLevel(b, user)));
    }
  return r;
}

bool SameFile(const nkos::FileStat& a, const std::u16string& path) {
  nkos::FileStat b{};
  return nkos::Stat(nkos::ToOsPath(path), b) && a.device == b.device && a.inode == b.inode;
}

// A file reached through a folder rule answers the rule of its own entry when it is registered
// (links and hard links included), else that of a registered package holding it; the folder's
// rule only stands for files nobody registered. Entries of one file that disagree: the
// narrowest.
void TakeRegisteredRule(const Snapshot& s, Resolved& out) {
  nkos::FileStat file{};
  if (!nkos::Stat(out.osPath, file)) return;
  bool found = false;
  AccessRule rule;
  auto take = [&](const AccessRule& r) {
    rule = found ? Narrowest(rule, r) : r;
    found = true;
  };
  for (const SourceEntry& e : s.sources)
    if (SameFile(file, e.path)) take(e.access);
  if (!found) {
    for (const SourceEntry& p : s.sources)
      if (IsPackageEntry(p) && nkos::IsWithin(nkos::ToOsPath(p.path), out.osPath)) take(p.access);
  }
  if (found) out.access = std::move(rule);
}

// What rule 1 found for a registered entry, kept per thread: every request of the host asks the
// rights of its source by name, and the real path (a readlink per folder) and the kind (a read
// of the file's header) are found again only when the file the entry names is another one, or
// changed, or the registry was reloaded.
struct RegisteredFile {
  uint64_t generation = 0;
  nkos::FileStat stat;
  std::string osPath;
  SourceKind kind = SourceKind::Model;
};

bool SameFile(const nkos::FileStat& a, const nkos::FileStat& b) {
  return a.device == b.device && a.inode == b.inode && a.mtimeNs == b.mtimeNs && a.size == b.size &&
         a.isRegular == b.isRegular && a.isDir == b.isDir;
}

bool ResolveRegistered(const Snapshot& s, const SourceEntry& e, Resolved& out) {
  thread_local std::unordered_map<std::u16string, RegisteredFile> kept;
  const bool package = IsPackageEntry(e);
  const std::string os = nkos::ToOsPath(e.path);
  nkos::FileStat now{};
  if (os.empty() || !nkos::Stat(os, now) || (package ? !now.isDir : !now.isRegular)) return false;
  const auto it = kept.find(e.path);
  if (it != kept.end() && it->second.generation == s.generation && SameFile(it->second.stat, now)) {
    out.osPath = it->second.osPath;
    out.kind = it->second.kind;
    out.access = e.access;
    return true;
  }
  if (!Existing(e.path, package, nullptr, out.osPath)) return false;
  out.kind = package ? SourceKind::Package
                     : (e.kind == SourceKind::Detect ? DetectKind(out.osPath) : e.kind);
  out.access = e.access;
  if (kept.size() >= 256) kept.clear();
  kept[e.path] = {s.generation, now, out.osPath, out.kind};
  return true;
}

bool ByFolderRule(const Snapshot& s, bool resolved, Resolved& out) {
  if (resolved) TakeRegisteredRule(s, out);
  return resolved;
}

}  // namespace

// The header is read through SQLite's own file layer, never by a plain open and close: closing any
// descriptor of a file drops every POSIX lock this process holds on it, so a connection here would
// lose its shared lock, and another process closing the database would then take it for the last
// one and checkpoint and delete the write-ahead log under that connection. SQLite keeps such a
// descriptor open until the process's locks on the file are gone.
SourceKind DetectKind(const std::string& osPath) {
  unsigned char h[100] = {};
  bool read = false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(osPath.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    sqlite3_file* file = nullptr;
    read = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
           file != nullptr && file->pMethods != nullptr &&
           file->pMethods->xRead(file, h, sizeof h, 0) == SQLITE_OK;
  }
  sqlite3_close_v2(db);
  if (!read) return SourceKind::Model;
  if (std::string_view(reinterpret_cast<char*>(h), 16) != std::string_view("SQLite format 3\0", 16))
    return SourceKind::Model;
  const uint32_t app = uint32_t(h[68]) << 24 | uint32_t(h[69]) << 16 | uint32_t(h[70]) << 8 | h[71];
  return app == 0x4E4B5453 ? SourceKind::TileStore : SourceKind::Model;
}

bool ResolveSource(const Snapshot& s, std::u16string_view name, Resolved& out) {
  out = Resolved{};
  out.name = NormaliseName(name);
  const std::u16string& n = out.name;
  if (n.empty()) return false;

  if (const SourceEntry* e = s.FindSource(n)) return ResolveRegistered(s, *e, out);  // rule 1
  std::u16string_view rest;
  for (const SourceEntry& p : s.sources)  // rule 2
    if (IsPackageEntry(p) && After(n, p.key, rest))
      return ByFolderRule(s, ResolveInPackage(p, rest, out), out);
  for (const DepotEntry& d : s.depots) {  // rule 3
    std::u16string_view key(d.key);
    if (After(n, key, rest)) return ByFolderRule(s, ResolveInDepot(d, rest, out), out);
  }
  if (n.front() == u'/') {  // rule 4
    std::string real;
    if (!nkos::RealPath(nkos::ToOsPath(n), real)) return false;
    for (const DepotEntry& d : s.depots) {
      std::string root;
      if (!nkos::RealPath(nkos::ToOsPath(d.path), root) || !nkos::IsWithin(root, real) ||
          real == root)
        continue;
      return ByFolderRule(s, ResolveInDepot(d, U16(real).substr(U16(root).size() + 1), out), out);
    }
    for (const SourceEntry& p : s.sources) {
      std::string root;
      if (!IsPackageEntry(p) || !nkos::RealPath(nkos::ToOsPath(p.path), root) ||
          !nkos::IsWithin(root, real) || real == root)
        continue;
      return ByFolderRule(s, ResolveInPackage(p, U16(real).substr(U16(root).size() + 1), out), out);
    }
    return false;
  }
  if (n.find(u'/') == std::u16string::npos && EndsWithNoCase(n, u".nkd")) {  // rule 5
    for (const SourceEntry& p : s.sources)
      if (IsPackageEntry(p) && ResolveInPackage(p, n, out)) return ByFolderRule(s, true, out);
  }
  return false;
}

}  // namespace nkcore
