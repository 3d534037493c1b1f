// Entity tags: a 64-bit hash of the body (MurmurHash64A's mixing), so the same bytes always give
// the same tag in every process and a changed body a new one.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AnswerRules.h"

namespace nkhost {
namespace {

uint64_t Hash64(std::string_view data) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
  constexpr int r = 47;
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ (data.size() * m);
  const size_t blocks = data.size() / 8;
  for (size_t i = 0; i < blocks; ++i) {
    uint64_t k;
    std::memcpy(&k, data.data() + 8 * i, 8);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  const unsigned char* tail = reinterpret_cast<const unsigned char*>(data.data()) + 8 * blocks;
  uint64_t last = 0;
  for (size_t i = 0; i < data.size() % 8; ++i) last |= static_cast<uint64_t>(tail[i]) << (8 * i);
  if (data.size() % 8 != 0) {
    h ^= last;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

}  // namespace

std::string BodyETag(std::string_view body) {
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(Hash64(body)));
  return text;
}

bool IfNoneMatchHits(std::string_view header, std::string_view etag) {
  if (TrimSpaces(header) == "*") return true;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view tag = TrimSpaces(header.substr(start, end - start));
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == etag) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace nkhost
