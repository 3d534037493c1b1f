// The token store's one way in for a new record, shared by the administrator's export and the
// operator's edit: the token, user name and expiry rules, the salted hash and the hint.
#pragma once
#include <nlohmann/json.hpp>

#include "nkfcu/NkObject.h"
#include "registry/snapshot.h"

namespace nkcore {

// Appends the record to the tree's "accessTokens" after checking it against s (the snapshot of
// the re-read file); false with the error set and the tree unchanged.
bool AppendToken(nlohmann::ordered_json& tree, const Snapshot& s, const NkWChar* newToken,
                 const NkWChar* userName, bool isAdmin, const NkWChar* expiry, CNkObject* error);

}  // namespace nkcore
