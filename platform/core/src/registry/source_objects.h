// What CNkDataSource and CNkAccessToken objects hold.
#pragma once
#include <string>

#include "nkcore/datasources.h"
#include "registry/snapshot.h"

// Holds the private state of the two public object types; until fields are set, a token is no
// administrator and, with 0xFFFFFFFF, has no expiry.
struct CNkDataSource::Impl {
  std::u16string name, path;
  EKind kind = Model;
  nkcore::AccessRule access;
};

struct CNkAccessToken::Impl {
  std::u16string capability, user, userKey;
  bool admin = false;
  uint32_t expiry = 0xFFFFFFFF;
};

namespace nkcore {
CNkAccessToken* MakeTokenObject(const TokenRecord& r);  // +1
bool Expired(uint32_t expiry);
}  // namespace nkcore
