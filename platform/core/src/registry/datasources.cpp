// CNkDataSources: the registry's lookups for callers (depots, cache folder, data sources, tokens,
// signing key). Every text answered lives in a snapshot that is never freed.
#include <cstring>

#include "common/access.h"
#include "common/text.h"
#include "registry/name_resolution.h"
#include "registry/registry.h"
#include "registry/source_objects.h"

using nkcore::Registry;
using nkcore::View;

// Answers callers' questions from the registry's current snapshot and holds no data of its own.
// Each call fetches the snapshot anew, so two calls around a reload may answer from different
// ones. Texts point into a snapshot, while data sources and tokens are handed out as new objects
// filled with copies. Unknown names and bad indexes give null.
CNkDataSources::CNkDataSources() = default;
CNkDataSources::~CNkDataSources() = default;

CNkDataSources* CNkDataSources::GetInstance() {
  // The static initializer runs once even when several threads arrive together. Registry::Get
  // comes first so that the registry exists before the instance is handed out. The instance is
  // never deleted.
  static CNkDataSources* instance = [] {
    Registry::Get();
    return new CNkDataSources();
  }();
  return instance;
}

bool CNkDataSources::Reload() {
  return Registry::Get().Reload();
}

// A pointer obtained before a reload stays readable but keeps showing the old path; ask again for
// the current one.
const NkWChar* CNkDataSources::GetDepotPath(const NkWChar* name) const {
  if (name == nullptr) return nullptr;
  const auto* d = Registry::Get().Current().FindDepot(View(name));
  return d ? d->path.c_str() : nullptr;
}

const NkWChar* CNkDataSources::GetDepotName(const NkWChar* name) const {
  if (name == nullptr) return nullptr;
  const auto* d = Registry::Get().Current().FindDepot(View(name));
  return d ? d->name.c_str() : nullptr;
}

const NkWChar* CNkDataSources::GetDepotDef(const NkWChar* name) const {
  if (name == nullptr) return nullptr;
  const auto* d = Registry::Get().Current().FindDepot(View(name));
  return d ? d->def.c_str() : nullptr;
}

const NkWChar* CNkDataSources::GetCachePath() const {
  const auto& s = Registry::Get().Current();
  // An unset cache folder is reported as null, not as an empty text.
  return s.cachePath.empty() ? nullptr : s.cachePath.c_str();
}

CNkDataSource* CNkDataSources::Find(const NkWChar* name) const {
  if (name == nullptr || *name == 0) return nullptr;
  nkcore::Resolved r;
  // The connection pool resolves names with this same function, so for one snapshot both reach the
  // same file.
  if (!nkcore::ResolveSource(Registry::Get().Current(), View(name), r)) return nullptr;
  CNkDataSource* ds = nkcore::Access::New<CNkDataSource>();
  auto& d = nkcore::Access::Impl(ds);
  d.name = r.name;
  d.path = nkcore::U16(r.osPath);
  // The cast goes by number, so the resolver's kinds and EKind must keep matching values.
  d.kind = static_cast<CNkDataSource::EKind>(static_cast<int>(r.kind));
  // The rule is copied: this object keeps judging by it after a reload, although it looks users up
  // in the newer snapshot.
  d.access = r.access;
  return ds;
}

// Only reports the setting; the checks in CNkDataSource do not consult it themselves.
bool CNkDataSources::UsingSecurityCheck() const {
  return Registry::Get().Current().securityEnabled;
}

int64_t CNkDataSources::JwtMaxAgeSeconds() const {
  return Registry::Get().Current().jwtMaxAgeSeconds;
}

CNkAccessToken* CNkDataSources::AccessTokenInfo(const NkWChar* token) const {
  std::u16string_view t = View(token);
  // A capability is never a token: it may only come from this process's memory.
  if (t.empty() || t.substr(0, 6) == u"nkcap:") return nullptr;
  // The snapshot is taken once so that the record found and the data it is copied from belong
  // together.
  const auto& s = Registry::Get().Current();
  const nkcore::TokenRecord* r = Registry::Get().Verify(s, t);
  return r ? nkcore::MakeTokenObject(*r) : nullptr;
}

// Looks the user up by name without a token and does not test expiry, so the object may already be
// out of date.
CNkAccessToken* CNkDataSources::GetAccessToken(const NkWChar* userName) const {
  if (userName == nullptr) return nullptr;
  const nkcore::TokenRecord* r = Registry::Get().Current().FindUser(View(userName));
  return r ? nkcore::MakeTokenObject(*r) : nullptr;
}

int CNkDataSources::AccessTokenCount() const {
  return static_cast<int>(Registry::Get().Current().tokens.size());
}

CNkAccessToken* CNkDataSources::AccessToken(int index) const {
  const auto& tokens = Registry::Get().Current().tokens;
  // A reload between AccessTokenCount and this call can shrink the list, so a loop over the count
  // must still expect null.
  if (index < 0 || index >= static_cast<int>(tokens.size())) return nullptr;
  return nkcore::MakeTokenObject(tokens[static_cast<size_t>(index)]);
}

int CNkDataSources::GetSigningKey(uint8_t* out, int capacity) const {
  const std::string& key = Registry::Get().Current().jwtKey;
  const int len = static_cast<int>(key.size());
  // The key is copied whole or not at all, without a closing NUL. With a 32-byte key and capacity
  // 16 nothing is written and 32 is returned, so the caller must compare the result with its
  // capacity before using the buffer.
  if (out != nullptr && capacity >= len) std::memcpy(out, key.data(), key.size());
  return len;
}
