// The token store's writes: adding, modifying and changing access tokens. Tokens are stored only
// as salted PBKDF2 hashes with a one-byte hint; every write goes through Registry::Modify (lock,
// re-read, apply, atomic rewrite), and every rule is checked against the re-read file.
#include <cstdio>

#include "common/errors.h"
#include "common/text.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkTimeUtils.h"
#include "registry/crypto.h"
#include "registry/registry.h"
#include "registry/source_objects.h"
#include "registry/token_store.h"

namespace nkcore {
namespace {

using Json = nlohmann::ordered_json;

// The caller must hold a valid, unexpired token (and be an administrator when admin is asked).
bool CheckCaller(const Snapshot& s, const NkWChar* token, bool admin, CNkObject* error,
                 const TokenRecord** out = nullptr) {
  // Empty texts and capabilities skip Verify and end as an unknown token. Expiry is tested only
  // after a match, so error 15 goes to holders of a real but outdated token, while an unknown
  // token and missing administrator rights share error 2.
  std::u16string_view t = View(token);
  const TokenRecord* r =
      (t.empty() || t.substr(0, 6) == u"nkcap:") ? nullptr : Registry::Get().Verify(s, t);
  if (r == nullptr) {
    Raise(error, 2, err::kBadCaller);
    return false;
  }
  if (Expired(r->expiry)) {
    Raise(error, 15, err::kExpired);
    return false;
  }
  if (admin && !r->admin) {
    Raise(error, 2, err::kBadCaller);
    return false;
  }
  // The record is handed out by pointer, not copied, and out is written only when every check has
  // passed.
  if (out) *out = r;
  return true;
}

// A token must have at least 8 UTF-16 units and must not already verify against the snapshot.
// Callers are identified by their token alone, so two users with the same one could not be told
// apart. All three refusals give the same error.
bool CheckNewToken(const Snapshot& s, const NkWChar* token, CNkObject* error) {
  std::u16string_view t = View(token);
  // A text starting "nkcap:" would read as a capability.
  if (t.size() < 8 || t.substr(0, 6) == u"nkcap:" || Registry::Get().Verify(s, t) != nullptr) {
    Raise(error, 6, err::kBadValue, {u"token"});
    return false;
  }
  return true;
}

// NULL or "" = no expiry; "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD" (the end of that day), local time.
bool ParseExpiry(const NkWChar* text, uint32_t& out, CNkObject* error) {
  std::u16string t(View(text));
  if (t.empty()) {
    out = 0xFFFFFFFF;
    return true;
  }
  // Only a text with neither ':' nor a blank counts as a bare date: "2030-05-01" becomes
  // "2030-05-01 23:59:59", while "2030-05-01 08:00:00" is passed on as it is.
  if (t.find(u':') == std::u16string::npos && t.find(u' ') == std::u16string::npos)
    t += u" 23:59:59";
  int32_t v = NkTimeUtils::GetTimeFromStr(t.c_str());
  // A negative result means the text was not understood. Accepted values fit in int32_t, so a
  // parsed time can never equal 0xFFFFFFFF, the mark for no expiry.
  if (v < 0) {
    Raise(error, 6, err::kBadValue, {u"expiry"});
    return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

// Fills only iterations, salt, key and hint; the user, admin and expiry fields of r stay as they
// were. The iteration count is copied into the record, so a later change of the setting affects
// new hashes and leaves existing ones verifiable.
bool MakeHash(const Snapshot& s, std::u16string_view token, TokenRecord& r, CNkObject* error) {
  const std::string t8 = U8(token);
  r.iterations = s.tokenIterations;
  r.salt = crypto::RandomBytes(16);
  // Without a salt no key is derived, so the next test catches a failed random source and a failed
  // derivation alike.
  if (!r.salt.empty()) r.key = crypto::Pbkdf2(t8, r.salt, r.iterations);
  if (r.salt.empty() || r.key.size() != 32) {
    Raise(error, 14, err::kSaveFailed, {u"random"});
    return false;
  }
  // The hint is the first byte of a SHA-256 over the snapshot's hintSalt and the token. Using that
  // shared salt instead of the record's own gives one token the same hint in every record. With
  // 256 possible values, different tokens can share a hint, so it can narrow a search but not
  // prove a match.
  const std::string salt(s.hintSalt.begin(), s.hintSalt.end());
  r.hint = crypto::Sha256(salt, t8)[0];
  return true;
}

// Always two digits, so 7 gives "07"; the buffer holds these and the terminating zero.
std::string HintText(uint8_t h) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", h);
  return buf;
}

// Indexing a missing key inserts null, which is then replaced by an empty array, as is any value
// of another type. Even a mere lookup through here can therefore change the tree.
Json& TokenList(Json& tree) {
  Json& list = tree["accessTokens"];
  if (!list.is_array()) list = Json::array();
  return list;
}

// Returns the first entry whose user matches without regard to case; entries without a text "user"
// are passed over. The pointer leads into the array, so it must not be used after an entry is
// added or removed.
Json* EntryOf(Json& tree, std::u16string_view user) {
  for (Json& e : TokenList(tree)) {
    auto it = e.find("user");
    if (it != e.end() && it->is_string() && EqualsNoCase(U16(it->get<std::string>()), user))
      return &e;
  }
  return nullptr;
}

void SetExpiry(Json& e, uint32_t expiry) {
  if (expiry == 0xFFFFFFFF)
    e["expiry"] = nullptr;
  else
    e["expiry"] = expiry;
}

// Hash and hint come from the same token and must be replaced together, or the hint would describe
// the old one.
void SetSecret(Json& e, const TokenRecord& r) {
  e["hash"] = FormatHash(r);
  e["hint"] = HintText(r.hint);
}

}  // namespace

// The tree is first touched by TokenList at the end, after every check and the hashing, which is
// how a refusal leaves it unchanged.
bool AppendToken(Json& tree, const Snapshot& s, const NkWChar* newToken, const NkWChar* userName,
                 bool isAdmin, const NkWChar* expiry, CNkObject* error) {
  if (!CheckNewToken(s, newToken, error)) return false;
  std::u16string user(View(userName));
  if (!ValidUserName(user)) {
    Raise(error, 6, err::kBadValue, {u"userName"});
    return false;
  }
  // The lookup ignores ASCII case, so "Ann" is refused when "ann" exists; EntryOf could not tell
  // the two apart.
  if (s.FindUser(user) != nullptr) {
    Raise(error, 6, err::kUserExists, {user});
    return false;
  }
  uint32_t exp = 0;
  TokenRecord r;
  // The expiry is parsed first, so a bad date does not cost a key derivation.
  if (!ParseExpiry(expiry, exp, error) || !MakeHash(s, View(newToken), r, error)) return false;
  Json e{{"user", U8(user)}, {"admin", isAdmin}};
  SetExpiry(e, exp);
  SetSecret(e, r);
  TokenList(tree).push_back(std::move(e));
  return true;
}

}  // namespace nkcore

using namespace nkcore;

bool CNkDataSources::AddAccessToken(const NkWChar* callerToken, const NkWChar* newToken,
                                    const NkWChar* userName, bool isAdmin, const NkWChar* expiry,
                                    CNkObject* error) {
  // The caller is checked before the new values, so someone without administrator rights gets a
  // caller error whatever the other arguments are.
  return Registry::Get().Modify(
      [&](Json& tree, const Snapshot& s) {
        return CheckCaller(s, callerToken, true, error) &&
               AppendToken(tree, s, newToken, userName, isAdmin, expiry, error);
      },
      error);
}

bool CNkDataSources::ModiAccessToken(const NkWChar* callerToken, const NkWChar* newToken,
                                     const NkWChar* userName, bool isAdmin, const NkWChar* expiry,
                                     CNkObject* error) {
  return Registry::Get().Modify(
      [&](Json& tree, const Snapshot& s) {
        if (!CheckCaller(s, callerToken, true, error)) return false;
        std::u16string user(View(userName));
        // The user must be in the snapshot as well as in the tree, so an entry that was skipped as
        // invalid when parsed counts as no user.
        Json* e = s.FindUser(user) ? EntryOf(tree, user) : nullptr;
        if (e == nullptr) {
          Raise(error, 2, err::kNoUser, {user});
          return false;
        }
        TokenRecord r;
        // An empty newToken keeps the stored secret. The administrator flag and expiry are always
        // overwritten, so an empty expiry removes an existing limit.
        const bool newSecret = !View(newToken).empty();
        if (newSecret &&
            (!CheckNewToken(s, newToken, error) || !MakeHash(s, View(newToken), r, error)))
          return false;
        uint32_t exp = 0;
        // The last check that can fail; the entry is edited only below it, so a bad date cannot
        // leave it half changed.
        if (!ParseExpiry(expiry, exp, error)) return false;
        (*e)["admin"] = isAdmin;
        SetExpiry(*e, exp);
        // Without a new token r is still empty, and writing it would destroy the stored hash.
        if (newSecret) SetSecret(*e, r);
        return true;
      },
      error);
}

bool CNkDataSources::ChangeAccessToken(const NkWChar* callerToken, const NkWChar* newToken,
                                       CNkObject* error) {
  return Registry::Get().Modify(
      [&](Json& tree, const Snapshot& s) {
        const TokenRecord* caller = nullptr;
        // Any unexpired token will do here, administrator or not. Passing the current token as the
        // new one fails, because it already verifies.
        if (!CheckCaller(s, callerToken, false, error, &caller) ||
            !CheckNewToken(s, newToken, error))
          return false;
        TokenRecord r;
        if (!MakeHash(s, View(newToken), r, error)) return false;
        // The entry is found through the caller's own record, not an argument, so holders can
        // change only their own token. Their administrator flag and expiry stay as they are.
        Json* e = EntryOf(tree, caller->user);
        if (e == nullptr) {
          Raise(error, 2, err::kNoUser, {caller->user});
          return false;
        }
        SetSecret(*e, r);
        return true;
      },
      error);
}
