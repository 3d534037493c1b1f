// Access levels of callers on data sources: anonymous, authenticated, listed users, administrators.
#include "common/text.h"
#include "registry/snapshot.h"

namespace nkcore {

Level LevelOf(const AccessRule& rule, const TokenRecord* record, bool expired) {
  if (record == nullptr || expired) return rule.anonymous;
  if (record->admin) return Level::Write;
  for (const auto& [user, level] : rule.users)
    if (user == record->userKey) return level;
  return rule.authenticated;
}

}  // namespace nkcore
