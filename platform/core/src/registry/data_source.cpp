// CNkDataSource (a resolved data source with its access rule) and CNkAccessToken (a store record
// as callers see it: a capability text, never the token).
#include "common/access.h"
#include "common/text.h"
#include "nkos/NkOs.h"
#include "registry/registry.h"
#include "registry/source_objects.h"

// Decides whether a caller may read or write a data source. A caller shows a token, a capability
// text or a token object; each is turned into a user's record in the current registry snapshot,
// and the record and the source's access rule give a level. No record, or an expired one, means
// the anonymous level. Token objects are copies, so their own getters keep answering with the
// values of the moment they were made.
NK_IMPLEMENT_CLASS(CNkDataSource, CNkObject)
NK_IMPLEMENT_CLASS(CNkAccessToken, CNkObject)

namespace nkcore {

// 0xFFFFFFFF means no expiry. The limit itself already counts as expired: with expiry 1000, the
// record is valid at 999 and not at 1000. Comparing in 64 bits keeps large expiries positive.
bool Expired(uint32_t expiry) {
  return expiry != 0xFFFFFFFF && nkos::Now() >= int64_t(expiry);
}

CNkAccessToken* MakeTokenObject(const TokenRecord& r) {
  CNkAccessToken* t = Access::New<CNkAccessToken>();
  auto& d = Access::Impl(t);
  d.user = r.user;
  d.userKey = r.userKey;
  d.admin = r.admin;
  d.expiry = r.expiry;
  // Callers get this capability in place of the token; RecordOfText accepts it later and leads
  // back to the same user key.
  d.capability = Registry::Get().CapabilityOf(r.userKey);
  return t;
}

namespace {

const TokenRecord* RecordOfText(const Snapshot& s, const NkWChar* text) {
  std::u16string_view t = View(text);
  if (t.empty()) return nullptr;
  // The prefix settles the route: a capability that is not recognised ends here and is never tried
  // as a token.
  if (t.substr(0, 6) == u"nkcap:") {
    std::u16string userKey;
    if (!Registry::Get().UserOfCapability(t, userKey)) return nullptr;
    return s.FindUser(userKey);
  }
  return Registry::Get().Verify(s, t);
}

Level LevelFor(const AccessRule& rule, const TokenRecord* r) {
  // Expiry is tested before LevelOf looks at the admin flag, so an expired administrator falls to
  // the anonymous level as well.
  return LevelOf(rule, r, r != nullptr && Expired(r->expiry));
}

}  // namespace
}  // namespace nkcore

using nkcore::Level;

CNkDataSource::CNkDataSource() : m_impl(new Impl) {}
CNkDataSource::~CNkDataSource() {
  delete m_impl;
}
const NkWChar* CNkDataSource::GetName() const {
  return m_impl->name.c_str();
}
const NkWChar* CNkDataSource::GetPath() const {
  return m_impl->path.c_str();
}
CNkDataSource::EKind CNkDataSource::GetKind() const {
  return m_impl->kind;
}

bool CNkDataSource::ReadEnable(const NkWChar* tokenOrCapability) const {
  const auto& s = nkcore::Registry::Get().Current();
  // Relies on Level being ordered, so that write access includes read access.
  return nkcore::LevelFor(m_impl->access, nkcore::RecordOfText(s, tokenOrCapability)) >=
         Level::Read;
}

bool CNkDataSource::WriteEnable(const NkWChar* tokenOrCapability) const {
  // Other kinds refuse writing before any record is looked up, even for an administrator.
  if (m_impl->kind != Model) return false;
  const auto& s = nkcore::Registry::Get().Current();
  return nkcore::LevelFor(m_impl->access, nkcore::RecordOfText(s, tokenOrCapability)) ==
         Level::Write;
}

// A record taken before a registry write answers with its user's current state.
bool CNkDataSource::ReadEnable(const CNkAccessToken* record) const {
  const auto& s = nkcore::Registry::Get().Current();
  // Only the user key is taken from the object; its copied admin flag and expiry are ignored. A
  // user no longer in the registry is treated as anonymous.
  const nkcore::TokenRecord* r =
      record ? s.FindUser(nkcore::Access::Impl(record).userKey) : nullptr;
  return nkcore::LevelFor(m_impl->access, r) >= Level::Read;
}

bool CNkDataSource::WriteEnable(const CNkAccessToken* record) const {
  if (m_impl->kind != Model) return false;
  const auto& s = nkcore::Registry::Get().Current();
  const nkcore::TokenRecord* r =
      record ? s.FindUser(nkcore::Access::Impl(record).userKey) : nullptr;
  return nkcore::LevelFor(m_impl->access, r) == Level::Write;
}

CNkAccessToken::CNkAccessToken() : m_impl(new Impl) {}
CNkAccessToken::~CNkAccessToken() {
  delete m_impl;
}
const NkWChar* CNkAccessToken::AccessToken() const {
  return m_impl->capability.c_str();
}
const NkWChar* CNkAccessToken::UserName() const {
  return m_impl->user.c_str();
}
bool CNkAccessToken::IsAdmin() const {
  return m_impl->admin;
}
uint32_t CNkAccessToken::ExpiryDate() const {
  return m_impl->expiry;
}
// Tests the copied expiry against the present time, so a later change of the user's expiry in the
// registry does not show here.
bool CNkAccessToken::CurrentOutOfDate() const {
  return nkcore::Expired(m_impl->expiry);
}
