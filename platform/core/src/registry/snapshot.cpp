// The registry's life: first load (creating the file with its secrets), reloads of a changed file,
// locked writes, publication of snapshots, capabilities and the verified-token cache.
#include <cstring>

#include "common/errors.h"
#include "common/text.h"
#include "nkcore/process.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkObject.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"
#include "process/debug_log.h"
#include "registry/registry.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here are objects.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nkcore {
namespace {

using Json = nlohmann::ordered_json;
// The wait happens with m_mutex held, so other reloads and edits in this process can be delayed by
// up to 10 seconds too. Readers using Current() take no lock and are not held up.
constexpr uint32_t kLockTimeoutMs = 10000;
constexpr uint64_t kMaxFileBytes = 64u << 20;

// Holds no secrets: AddMissingSecrets adds them before the tree is written, and Parse supplies
// them when it is used only in memory.
Json DefaultTree() {
  return Json{
      {"format", "NorkaCore-registry"},
      {"version", 1},
      {"security", {{"enabled", true}, {"tokenIterations", 20000}}},
      {"diagnostics", {{"debugLog", "file"}, {"trace", false}}},
      {"database", {{"busyTimeoutMs", 5000}, {"queryTimeMs", 10000}, {"idleCloseSeconds", 600}}},
      {"depots", Json::array()},
      {"dataSources", Json::array()},
      {"accessTokens", Json::array()}};
}

// Device and inode reveal a file replaced by a rename, as atomic writes do; size and time reveal
// an edit in place.
bool SameFile(const nkos::FileStat& a, const nkos::FileStat& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

// Tests presence only. A secret that is present but malformed counts as there, is ignored by the
// parser and is then replaced in memory by Parse.
bool HasSecrets(const Json& tree) {
  auto sec = tree.find("security");
  if (sec == tree.end() || !sec->is_object()) return false;
  return sec->contains("jwtKey") && sec->contains("hintSalt");
}

}  // namespace

// The static's initialiser runs once, with other threads waiting for it. LoadFirst and whatever it
// calls must not call Get(), because re-entering the initialisation is undefined behaviour.
Registry& Registry::Get() {
  // Never destroyed: handed-out texts and the pool outlive every static destructor.
  static Registry* r = [] {
    auto* p = new Registry();
    p->LoadFirst();
    return p;
  }();
  return *r;
}

Registry::Registry() {
  // The file name is appended directly, so the install path has to end in a separator.
  m_installDir = View(nkGetInstallPath());
  m_file = nkos::ToOsPath(m_installDir + u"NorkaCore.json");
  // Keys the HMAC under which Verify caches tokens, so the cache never stores a clear token.
  m_processKey = crypto::RandomBytes(32);
}

// Call with m_mutex held, as m_stat is updated here. A false result has two meanings told apart by
// exists: false means there is no file and one may be created, true means it is there but could
// not be used and must not be overwritten.
bool Registry::ReadFile(Json& tree, bool& exists, std::string& err) {
  nkos::Buffer buf;
  exists = true;
  if (!nkos::ReadWholeFile(m_file, buf, kMaxFileBytes)) {
    uint32_t e = nkos::GetLastError();
    exists = !(e == 2 || e == 3);
    err = "read error " + std::to_string(e);
    return false;
  }
  if (nkos::Stat(m_file, m_stat)) m_haveStat = true;
  return ReadRegistryText(std::string_view(reinterpret_cast<const char*>(buf.data), buf.size), tree,
                          err);
}

// Call with m_mutex and the named lock held, so no other process's edit falls between the read and
// this write.
bool Registry::WriteTree(const Json& tree, std::string& err) {
  std::string text;
  NkWriteJson(tree, text);
  if (!nkos::WriteFileAtomic(m_file, text.data(), text.size(), true, 0600)) {
    err = "错误码 " + std::to_string(nkos::GetLastError());
    return false;
  }
  // Remembering the state of our own write lets the next Reload see the file as unchanged and skip
  // parsing it.
  if (nkos::Stat(m_file, m_stat)) m_haveStat = true;
  return true;
}

// Secrets already present are kept. A new hintSalt would no longer match the hints stored with the
// tokens, and Verify would pass over them. If no random data is available the member stays absent.
// changed is only ever set, so a caller may pass in true.
void Registry::AddMissingSecrets(Json& tree, bool& changed) {
  Json& sec = tree["security"];
  if (!sec.is_object()) {
    sec = Json::object();
    changed = true;
  }
  if (!sec.contains("jwtKey")) {
    std::string key = crypto::RandomKey(24);
    if (!key.empty()) {
      sec["jwtKey"] = key;
      changed = true;
    }
  }
  if (!sec.contains("hintSalt")) {
    std::vector<uint8_t> salt = crypto::RandomBytes(16);
    if (!salt.empty()) {
      sec["hintSalt"] = crypto::Base64(salt.data(), salt.size());
      changed = true;
    }
  }
}

// Call with m_mutex held. The in-memory secrets are made once and reused, so later reloads do not
// change the key under logins already signed. The result has no generation yet; Publish assigns
// it.
std::unique_ptr<Snapshot> Registry::Parse(const Json& tree) {
  auto s = std::make_unique<Snapshot>();
  ParseRegistry(tree, m_installDir, *s);
  // A key or salt that never reached the file still serves this process.
  if (s->jwtKey.empty()) {
    if (m_memoryKey.empty()) m_memoryKey = crypto::RandomKey(24);
    s->jwtKey = m_memoryKey;
  }
  if (s->hintSalt.empty()) {
    if (m_memorySalt.empty()) m_memorySalt = crypto::RandomBytes(16);
    s->hintSalt = m_memorySalt;
  }
  return s;
}

// Call with m_mutex held. The snapshot must be complete, generation included, before the release
// store, since readers in Current() may use it at once. m_all takes ownership first, so the raw
// pointer stays valid.
const Snapshot* Registry::Publish(std::unique_ptr<Snapshot> s) {
  s->generation = m_nextGeneration++;
  const Snapshot* p = s.get();
  m_all.push_back(std::move(s));
  m_current.store(p, std::memory_order_release);
  ApplyDiagnostics(*p);
  return p;
}

void Registry::LoadFirst() {
  std::lock_guard<std::mutex> g(m_mutex);
  Json tree;
  bool exists = false;
  std::string err;
  const bool ok = ReadFile(tree, exists, err);
  if (ok && HasSecrets(tree)) {
    // The usual start: a readable file with both secrets needs neither the named lock nor a write.
    Publish(Parse(tree));
    return;
  }
  if (exists && !ok) {
    DebugLine("NorkaCore.json cannot be read (" + err + "): an empty registry in memory");
    Publish(Parse(Json::object()));
    return;
  }
  // Missing file or missing secrets: processes starting at once must keep the one key that
  // reaches the file, so decide under the lock on a fresh read.
  auto lock = nkos::NamedLock::Open(u"NorkaCore.registry");
  if (!lock || !lock->Acquire(kLockTimeoutMs)) {
    DebugLine("NorkaCore.json: the registry lock is not free; settings stay in memory");
    // ok here means the file was read but lacks a secret, so its entries are still used; otherwise
    // there is no file and the defaults apply.
    Publish(Parse(ok ? tree : DefaultTree()));
    return;
  }
  tree = Json();
  // If two processes start without a file, the first to get the lock writes its key. The second
  // then reads that file, finds both secrets, leaves changed false and uses the same key.
  if (!ReadFile(tree, exists, err) && exists) {
    DebugLine("NorkaCore.json cannot be read (" + err + "): an empty registry in memory");
    Publish(Parse(Json::object()));
    return;
  }
  if (!exists) tree = DefaultTree();
  // A missing file is written even if no secret could be made.
  bool changed = !exists;
  AddMissingSecrets(tree, changed);
  if (changed && !WriteTree(tree, err))
    DebugLine("NorkaCore.json cannot be written (" + err +
              "): settings stay in memory, signed logins end with the process");
  Publish(Parse(tree));
}

// Returns true when the file was loaded or is unchanged, and false when the current snapshot was
// kept because the file is missing or unusable. If two callers both see count 4, the first
// finishes and makes it 5; the second then notices the difference and returns the first one's
// result.
bool Registry::Reload() {
  const uint64_t seen = m_reloads.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> g(m_mutex);
  // A reload that ran while this caller waited answers for it too.
  if (m_reloads.load(std::memory_order_relaxed) != seen) return m_lastReload;
  bool result = false;
  nkos::FileStat st{};
  if (!nkos::Stat(m_file, st)) {
    DebugLine("NorkaCore.json is missing: the registry is kept as it was");
  } else if (m_haveStat && SameFile(st, m_stat)) {
    // Nothing is published, so the generation stays the same and the caches tied to it remain
    // usable.
    result = true;
  } else {
    Json tree;
    bool exists = false;
    std::string err;
    if (!ReadFile(tree, exists, err)) {
      DebugLine("NorkaCore.json does not parse (" + err + "): the registry is kept as it was");
    } else {
      if (!HasSecrets(tree)) {
        auto lock = nkos::NamedLock::Open(u"NorkaCore.registry");
        // The file is read again under the lock, because another process may have added the
        // secrets meanwhile. A lock that cannot be had does not fail the reload: the tree read
        // before is published with secrets from memory.
        if (lock && lock->Acquire(kLockTimeoutMs) && ReadFile(tree, exists, err)) {
          bool changed = false;
          AddMissingSecrets(tree, changed);
          if (changed && !WriteTree(tree, err))
            DebugLine("NorkaCore.json cannot be written (" + err + ")");
        }
      }
      Publish(Parse(tree));
      result = true;
    }
  }
  // Failures are counted too, so callers that waited share the false result instead of each
  // reading the file again.
  m_lastReload = result;
  m_reloads.fetch_add(1, std::memory_order_release);
  return result;
}

// Locks are taken in the same order as in LoadFirst and Reload, m_mutex before the named lock.
// change runs with both held and must not call Reload or Modify, since m_mutex is not recursive;
// Current() and InstallDir() remain usable.
bool Registry::Modify(const Change& change, CNkObject* error) {
  std::lock_guard<std::mutex> g(m_mutex);
  auto lock = nkos::NamedLock::Open(u"NorkaCore.registry");
  if (!lock || !lock->Acquire(kLockTimeoutMs)) {
    Raise(error, 14, err::kLocked);
    return false;
  }
  Json tree;
  bool exists = false;
  std::string why;
  if (!ReadFile(tree, exists, why)) {
    if (exists) {
      // Never replace a file we cannot read: its content would be lost.
      Raise(error, 14, err::kSaveFailed, {U16(why)});
      return false;
    }
    tree = DefaultTree();
  }
  bool changed = false;
  // Secrets are added before change runs, so the snapshot it sees carries the very salt that will
  // be written. changed needs no check, as an accepted change is written in any case.
  AddMissingSecrets(tree, changed);
  std::unique_ptr<Snapshot> fresh = Parse(tree);
  // A refusal discards the edited tree, leaving the file and the current snapshot alone. change
  // reports its own error.
  if (!change(tree, *fresh)) return false;
  if (!WriteTree(tree, why)) {
    Raise(error, 14, err::kSaveFailed, {U16(why)});
    return false;
  }
  // fresh was parsed before the edit, so the tree is parsed again. Publishing follows the write,
  // so a failed save never shows up in the process.
  Publish(Parse(tree));
  return true;
}

// Expects the folded key; two spellings of a user would otherwise get two capabilities. The 32
// random bytes are 256 bits, which take 43 base64url characters without padding. If no random
// bytes are available, an empty text is returned and nothing is stored, so a later call tries
// again.
std::u16string Registry::CapabilityOf(const std::u16string& userKey) {
  std::lock_guard<std::mutex> g(m_capMutex);
  auto it = m_capByUser.find(userKey);
  if (it != m_capByUser.end()) return it->second;
  std::vector<uint8_t> bytes = crypto::RandomBytes(32);
  if (bytes.empty()) return {};
  std::u16string cap = u"nkcap:" + U16(crypto::Base64Url(bytes.data(), bytes.size()));
  m_capByUser.emplace(userKey, cap);
  m_userByCap.emplace(cap, userKey);
  return cap;
}

// The match is exact, case included, and userKey is left alone when the capability is not one made
// by this process.
bool Registry::UserOfCapability(std::u16string_view capability, std::u16string& userKey) {
  std::lock_guard<std::mutex> g(m_capMutex);
  auto it = m_userByCap.find(std::u16string(capability));
  if (it == m_userByCap.end()) return false;
  userKey = it->second;
  return true;
}

// Tries the cache, then the records whose hint fits, and runs PBKDF2 on those only. The returned
// pointer leads into s. Expiry is not examined here, so a caller that cares must look at the
// record.
const TokenRecord* Registry::Verify(const Snapshot& s, std::u16string_view token) {
  if (token.empty() || s.tokens.empty()) return nullptr;
  const std::string t8 = U8(token);
  const crypto::Digest mac = crypto::Hmac(m_processKey.data(), m_processKey.size(), t8);
  const std::string macKey(reinterpret_cast<const char*>(mac.data()), mac.size());
  // Published generations start at 1, so 0 marks a snapshot that was never published; such
  // snapshots all share that number and must stay out of the cache.
  if (s.generation != 0) {
    std::lock_guard<std::mutex> g(m_cacheMutex);
    if (m_cacheGeneration == s.generation) {
      auto it = m_verified.find(macKey);
      if (it != m_verified.end()) return s.FindUser(it->second);
    }
  }
  const std::string salt(s.hintSalt.begin(), s.hintSalt.end());
  // One byte of a salted hash sorts out about 255 of 256 unrelated records before the costly
  // derivation. It only narrows the search: equal hints can be coincidence, and the comparison of
  // derived keys decides.
  const uint8_t hint = crypto::Sha256(salt, t8)[0];
  for (const TokenRecord& r : s.tokens) {
    if (r.hint != hint) continue;
    std::vector<uint8_t> key = crypto::Pbkdf2(t8, r.salt, r.iterations, r.key.size());
    if (key.size() != r.key.size() || !crypto::SameBytes(key.data(), r.key.data(), key.size()))
      continue;
    if (s.generation != 0) {
      std::lock_guard<std::mutex> g(m_cacheMutex);
      // Entries of another generation must go before the number changes. If a user's hash was
      // replaced between generations 3 and 4, the old token's entry would otherwise still lead to
      // that user.
      if (m_cacheGeneration != s.generation) {
        m_verified.clear();
        m_cacheGeneration = s.generation;
      }
      m_verified[macKey] = r.userKey;
    }
    return &r;
  }
  return nullptr;
}

}  // namespace nkcore
