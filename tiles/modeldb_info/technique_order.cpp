// The bucket order of the technique members of a material list.
#include "modeldb_info/TechniqueOrder.h"

#include <algorithm>

namespace nktiles {
namespace {
constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kBuckets = 17;
}  // namespace

uint32_t TechniqueNameHash(std::u16string_view name) {
  uint32_t hash = kFnvOffsetBasis;
  const size_t step = name.size() / 10 + 1;
  for (size_t i = 0; i < name.size(); i += step) {
    hash *= kFnvPrime;
    hash ^= name[i];
  }
  return hash;
}

std::vector<size_t> TechniqueMemberOrder(const std::vector<CNkString>& names) {
  std::vector<size_t> order(names.size());
  std::vector<uint32_t> bucket(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    order[i] = i;
    bucket[i] = TechniqueNameHash(names[i].str()) % kBuckets;
  }
  // A new entry goes to the head of its bucket's chain, so later names come first.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return bucket[a] != bucket[b] ? bucket[a] < bucket[b] : a > b;
  });
  return order;
}
}  // namespace nktiles
