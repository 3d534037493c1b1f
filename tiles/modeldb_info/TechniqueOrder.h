// The order of the technique members of a material list: the order in which a chained hash table
// of 17 buckets, never resized, hands its entries out. Clients of the list have long read the
// members in this order, so it is kept exactly.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "nkfcu/NkString.h"

namespace nktiles {
// 32-bit FNV-1 (multiply, then XOR) over every k-th UTF-16 unit from the first,
// k = length / 10 + 1.
uint32_t TechniqueNameHash(std::u16string_view name);

// Indexes into `names` (given in the order they were first met) in member order: ascending hash
// modulo 17, and within one bucket the name met last first.
std::vector<size_t> TechniqueMemberOrder(const std::vector<CNkString>& names);
}  // namespace nktiles
