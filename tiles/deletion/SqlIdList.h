// Decimal id lists for "OBJID in (...)" clauses. Ids are integers the caller holds, never text
// from a request, so they are written into the statement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nktiles {
// At most this many ids go into one statement, which keeps it far below SQLite's length limit.
constexpr size_t kIdsPerStatement = 500;

// "1,2,3" for ids[first, first + count).
std::u16string JoinIds(const std::vector<int32_t>& ids, size_t first, size_t count);
}  // namespace nktiles
