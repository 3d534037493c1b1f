// The data-source registry ("NorkaCore.json" in the install folder): depots, the tile-cache folder,
// data sources with their access rules, and the access-token store (tokens kept as salted hashes).
#pragma once
#include <cstdint>

#include "nkcore/process.h"
#include "nkfcu/NkObject.h"

class CNkAccessToken;
class CNkDataSource;
namespace nkcore {
struct Access;
struct Snapshot;
struct SourceEntry;
}  // namespace nkcore

// Process singleton, not reference counted. Texts it answers belong to the registry and stay
// valid for the life of the process (retired snapshots are never freed).
class NKCORE_API CNkDataSources {
 public:
  static CNkDataSources* GetInstance();  // loads the registry file on first call; never NULL
  bool Reload();                         // false when a changed file does not parse (old one kept)
  const NkWChar* GetDepotPath(const NkWChar* name) const;  // '/'-ended, or NULL
  const NkWChar* GetDepotName(const NkWChar* name) const;  // the registered spelling, or NULL
  const NkWChar* GetDepotDef(const NkWChar* name) const;   // compact JSON of the entry, or NULL
  const NkWChar* GetCachePath() const;                     // '/'-ended, or NULL
  CNkDataSource* Find(const NkWChar* name) const;          // +1, or NULL
  bool UsingSecurityCheck() const;
  // "security"."jwtMaxAgeSeconds": how long a signed JWT grants anything (default 12 hours,
  // 0 = no limit).
  int64_t JwtMaxAgeSeconds() const;
  CNkAccessToken* AccessTokenInfo(const NkWChar* token) const;    // +1, NULL for NULL or unknown
  CNkAccessToken* GetAccessToken(const NkWChar* userName) const;  // +1, NULL when unknown
  int AccessTokenCount() const;
  CNkAccessToken* AccessToken(int index) const;  // +1, store order; NULL out of range
  bool AddAccessToken(const NkWChar* callerToken, const NkWChar* newToken, const NkWChar* userName,
                      bool isAdmin, const NkWChar* expiry, CNkObject* error);
  bool ModiAccessToken(const NkWChar* callerToken, const NkWChar* newToken, const NkWChar* userName,
                       bool isAdmin, const NkWChar* expiry, CNkObject* error);
  bool ChangeAccessToken(const NkWChar* callerToken, const NkWChar* newToken, CNkObject* error);
  // The JWT signing key: answers its length in bytes and copies it into out only when capacity
  // holds it all (else copies nothing). The key is never logged.
  int GetSigningKey(uint8_t* out, int capacity) const;

  CNkDataSources(const CNkDataSources&) = delete;
  CNkDataSources& operator=(const CNkDataSources&) = delete;

 private:
  friend struct nkcore::Access;
  CNkDataSources();
  ~CNkDataSources();
};

class NKCORE_API CNkDataSource : public CNkObject {
  NK_DECLARE_CLASS(CNkDataSource)
 public:
  enum EKind { Model, TileStore, Package };
  const NkWChar* GetName() const;  // the name as the caller gave it, normalised
  const NkWChar* GetPath() const;  // resolved file or package folder
  EKind GetKind() const;
  // A clear token or a capability text from CNkAccessToken::AccessToken(); NULL = anonymous.
  bool ReadEnable(const NkWChar* tokenOrCapability) const;
  bool WriteEnable(const NkWChar* tokenOrCapability) const;
  // A record from the store; NULL = anonymous. A bare nullptr is ambiguous: pass a typed NULL.
  bool ReadEnable(const CNkAccessToken* record) const;
  bool WriteEnable(const CNkAccessToken* record) const;

 protected:
  ~CNkDataSource() override;

 private:
  friend struct nkcore::Access;
  CNkDataSource();
  struct Impl;
  Impl* m_impl;
};

class NKCORE_API CNkAccessToken : public CNkObject {
  NK_DECLARE_CLASS(CNkAccessToken)
 public:
  const NkWChar* AccessToken() const;  // a capability text valid in this process, never the secret
  const NkWChar* UserName() const;
  bool IsAdmin() const;
  uint32_t ExpiryDate() const;    // seconds UTC, 0xFFFFFFFF = none
  bool CurrentOutOfDate() const;  // ExpiryDate != 0xFFFFFFFF && now >= ExpiryDate

 protected:
  ~CNkAccessToken() override;

 private:
  friend struct nkcore::Access;
  CNkAccessToken();
  struct Impl;
  Impl* m_impl;
};
