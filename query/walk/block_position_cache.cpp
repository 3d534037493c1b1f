// Copied block positions of one call.
#include <cstring>

#include "walk/ModelWalk.h"

namespace nkquery {
// Keeps block positions in a plain list searched in order; callers look a name up with Find before
// Add, since Add does not check for duplicates.
BlockPositionCache::Record* BlockPositionCache::Find(const NkWChar* name) {
  for (const auto& r : m_records) {
    if (r->name.CompareNoCase(name) == 0) return r.get();
  }
  return nullptr;
}

BlockPositionCache::Record& BlockPositionCache::Add(const NkWChar* name,
                                                    const std::vector<PositionSpan>& spans) {
  auto record = std::make_unique<Record>();
  record->name = CNkString(name);
  for (const PositionSpan& s : spans) {
    std::vector<float> copy(size_t{s.count} * 3);
    if (!copy.empty()) std::memcpy(copy.data(), s.data, copy.size() * sizeof(float));
    record->arrays.push_back(std::move(copy));
  }
  m_records.push_back(std::move(record));
  // Records sit behind pointers, so this reference stays valid when the vector grows.
  return *m_records.back();
}
}  // namespace nkquery
