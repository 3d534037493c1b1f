// The body writer behind glb, b3dm and i3dm: golden bytes of each header, and a body whose u32
// length would wrap refused with its size instead of being written with a short length.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "b3dm/B3dmBody.h"
#include "glb/GlbLayout.h"
#include "i3dm/I3dmBody.h"
#include "nkfcu/NkExports.h"

namespace {

// Little-endian words and texts, spelled out byte by byte.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& W(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& T(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// The bytes that pack writes, freed.
template <class Pack>
std::vector<uint8_t> Packed(Pack&& pack) {
  uint32_t len = 0;
  std::string error;
  uint8_t* p = pack(&len, error);
  EXPECT_NE(p, nullptr) << error;
  std::vector<uint8_t> out(p, p + (p ? len : 0));
  nkFreeMem(p);
  return out;
}

TEST(BodyWriter, GoldenHeaders) {
  const uint8_t glb[] = {'G', 'L', 'B', '!'};
  const uint8_t featureBinary[] = {1, 2, 3, 4, 5, 6};
  const auto b3dm = Packed([&](uint32_t* n, std::string& e) {
    return nktiles::PackB3dm("{}", R"({"a":1})", glb, 4, n, e);
  });
  EXPECT_EQ(
      b3dm,
      Bytes().T("b3dm").W(1).W(44).W(4).W(0).W(8).W(0).T("{}  ").T(R"({"a":1} )").T("GLB!").b);

  // The batch table pads so that the feature binary and it end on 4: 6 + 2 bytes, no spaces.
  const auto i3dm = Packed([&](uint32_t* n, std::string& e) {
    return nktiles::PackI3dm("{}", featureBinary, 6, "{}", "u.glb", n, e);
  });
  Bytes want;
  want.T("i3dm").W(1).W(49).W(4).W(6).W(2).W(0).W(0).T("{}  ");
  want.b.insert(want.b.end(), featureBinary, featureBinary + 6);
  want.T("{}").T("u.glb");
  EXPECT_EQ(i3dm, want.b);

  const auto glb2 =
      Packed([&](uint32_t* n, std::string& e) { return nktiles::PackGlb(2, "{}", glb, 4, n, e); });
  EXPECT_EQ(
      glb2,
      Bytes().W(0x46546C67).W(2).W(36).W(4).W(0x4E4F534A).T("{}  ").W(4).W(0x004E4942).T("GLB!").b);
  const auto glb1 =
      Packed([&](uint32_t* n, std::string& e) { return nktiles::PackGlb(1, "{}", glb, 4, n, e); });
  EXPECT_EQ(glb1, Bytes().W(0x46546C67).W(1).W(28).W(4).W(0).T("{}  ").T("GLB!").b);
}

// Each body's parts sum to 4 GiB or more; in u32 arithmetic the sums wrap to a few bytes. The
// lengths are never read: the pointers name a small buffer that must stay untouched.
TEST(BodyWriter, BodiesPastFourGiBAreRefusedWithTheirSize) {
  const uint8_t small[8] = {};
  struct Case {
    const char* kind;
    uint64_t total;
    std::function<uint8_t*(uint32_t*, std::string&)> pack;
  };
  const Case cases[] = {
      {"glb", 0x100000004u,
       [&](uint32_t* n, std::string& e) {
         return nktiles::PackGlb(2, "{}", small, 0xFFFFFFE4u, n, e);  // 28 + 4 + ...
       }},
      {"glb", 0x100000000u,
       [&](uint32_t* n, std::string& e) {
         return nktiles::PackGlb(1, "{}", small, 0xFFFFFFE8u, n, e);  // 20 + 4 + ...
       }},
      {"b3dm", 0x100000000u,
       [&](uint32_t* n, std::string& e) {
         return nktiles::PackB3dm("", "{}", small, 0xFFFFFFE0u, n, e);  // 28 + 0 + 4 + ...
       }},
      {"i3dm", 0x100000019u,
       [&](uint32_t* n, std::string& e) {
         return nktiles::PackI3dm("{}", small, 0xFFFFFFF0u, "", "u.glb", n, e);
       }},
      {"i3dm", 0x200000003u,
       [&](uint32_t* n, std::string& e) {
         // A feature binary longer than any u32: its own length field would wrap too.
         return nktiles::PackI3dm("", small, size_t{0x200000000u} - 32 - 3, "", "uri", n, e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " of " + std::to_string(c.total));
    uint32_t len = 7;
    std::string error;
    EXPECT_EQ(c.pack(&len, error), nullptr);
    EXPECT_EQ(len, 7u);  // the caller's length is left alone
    EXPECT_NE(error.find(std::string(c.kind) + " body of " + std::to_string(c.total) + " bytes"),
              std::string::npos)
        << error;
  }
}

TEST(BodyWriter, PaddingToFour) {
  for (uint64_t n : {0u, 1u, 2u, 3u, 4u, 5u})
    EXPECT_EQ(nktiles::PaddedTo4(n), (n + 3) / 4 * 4) << n;
  EXPECT_EQ(nktiles::PaddedTo4(0xFFFFFFFDu), 0x100000000u);  // no wrap at 32 bits
}

}  // namespace
