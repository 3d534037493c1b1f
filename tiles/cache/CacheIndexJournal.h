// The journal part of "cache.dat" (format in TileCacheIndex.h), read after the index levels.
#pragma once
#include <span>

#include "cache/TileCacheIndex.h"

namespace nktiles {

// Applies the journal that may follow parts.levelsEnd to index and fills in the journal's part of
// parts. Bytes there without the journal mark are left alone.
void ApplyJournal(std::span<const uint8_t> file, CacheIndexLayout& parts, TileCacheIndex& index);
// Applies whole journal records (a cut one at the end is passed over); returns how many there
// were, passed-over ones included.
size_t ApplyJournalRecords(std::span<const uint8_t> records, TileCacheIndex& index);

}  // namespace nktiles
