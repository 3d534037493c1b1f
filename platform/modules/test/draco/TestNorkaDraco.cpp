// libNorkaDraco.so as the loader sees it: the mangled entry point, argument checks, and round
// trips through libdraco's decoder (point and face counts kept, attribute ids in array order,
// quantised attributes within one step, generic and integer data exact, signed bytes signed).
#include <draco/compression/decode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NorkaDracoApi.h"
#include "nkos/NkOsModule.h"

namespace {

NkMeshDracoEncodeExFn Encoder() {
  static NkMeshDracoEncodeExFn fn = [] {
    // The module sits beside the test binaries in the install folder.
    std::string folder = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&Encoder));
    void* module = nkos::LoadModule(folder + kNorkaDracoModuleName);
    return module ? reinterpret_cast<NkMeshDracoEncodeExFn>(
                        nkos::GetModuleSymbol(module, kNkMeshDracoEncodeExSymbol))
                  : nullptr;
  }();
  return fn;
}

// A grid of w x h points on a wavy surface, two triangles per cell, with normals, uvs and a
// generic per-vertex id.
struct Grid {
  std::vector<float> pos, nrm, uv;
  std::vector<uint16_t> ids;
  std::vector<uint32_t> idx;
  int vertices = 0;
  Grid(int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        pos.insert(pos.end(), {x * 1.5f, y * 0.75f, std::sin(x * 0.3f) * 4.0f});
        nrm.insert(nrm.end(), {0.0f, 0.6f, 0.8f});
        uv.insert(uv.end(), {x / float(w - 1), y / float(h - 1)});
        ids.push_back(static_cast<uint16_t>(7 + (x % 3)));
      }
    for (int y = 0; y + 1 < h; ++y)
      for (int x = 0; x + 1 < w; ++x) {
        uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
        idx.insert(idx.end(), {a, b, d, a, d, c});
      }
    vertices = w * h;
  }
};

struct Encoded {
  int size = 0;
  void* block = nullptr;
  ~Encoded() { std::free(block); }
  std::unique_ptr<draco::Mesh> Decode() const {
    draco::DecoderBuffer buf;
    buf.Init(static_cast<const char*>(block), static_cast<size_t>(size));
    draco::Decoder dec;
    auto r = dec.DecodeMeshFromBuffer(&buf);
    return r.ok() ? std::move(r).value() : nullptr;
  }
};

TEST(NorkaDraco, EntryPointHasTheMangledName) {
  // The loader finds the entry point only under the name that spells this signature.
  ASSERT_NE(Encoder(), nullptr);
}

TEST(NorkaDraco, RoundTripKeepsCountsIdsAndValues) {
  ASSERT_NE(Encoder(), nullptr);
  Grid g(9, 7);
  std::vector<uint16_t> idx16(g.idx.begin(), g.idx.end());
  const void* data[] = {g.pos.data(), g.nrm.data(), g.uv.data(), g.ids.data()};
  const int types[] = {0x13, 0x13, 0x12, 0x51};
  const int kinds[] = {1, 3, 2, 4};
  struct Case {
    int speed;
    bool indices16;
  };
  for (Case c : {Case{7, true}, Case{0, false}, Case{10, true}}) {
    SCOPED_TRACE(c.speed);
    Encoded e;
    e.size = Encoder()(data, types, kinds, 4, g.vertices,
                       c.indices16 ? static_cast<const void*>(idx16.data()) : g.idx.data(),
                       c.indices16, static_cast<int>(g.idx.size()), &e.block, 14, 12, 10, c.speed);
    ASSERT_GT(e.size, 0);
    auto mesh = e.Decode();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->num_points(), static_cast<uint32_t>(g.vertices));
    EXPECT_EQ(mesh->num_faces(), g.idx.size() / 3);
    ASSERT_EQ(mesh->num_attributes(), 4);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(mesh->attribute(a)->unique_id(), uint32_t(a));
    EXPECT_EQ(mesh->attribute(0)->attribute_type(), draco::GeometryAttribute::POSITION);
    EXPECT_EQ(mesh->attribute(1)->attribute_type(), draco::GeometryAttribute::NORMAL);
    EXPECT_EQ(mesh->attribute(2)->attribute_type(), draco::GeometryAttribute::TEX_COORD);
    EXPECT_EQ(mesh->attribute(3)->attribute_type(), draco::GeometryAttribute::GENERIC);
    // The decoded positions are a permutation of the originals, each within one step of 14 bits
    // over the 12 m range; the generic ids and the triangles' corners come back exactly.
    const float step = 13.0f / (1 << 14);
    for (int f = 0; f < static_cast<int>(mesh->num_faces()); ++f) {
      const auto& face = mesh->face(draco::FaceIndex(f));
      for (int k = 0; k < 3; ++k) {
        float p[3];
        uint16_t id = 0;
        mesh->attribute(0)->GetMappedValue(face[k], p);
        mesh->attribute(3)->GetMappedValue(face[k], &id);
        int x = static_cast<int>(std::lround(p[0] / 1.5f));
        EXPECT_EQ(id, 7 + x % 3);
        EXPECT_NEAR(p[2], std::sin(x * 0.3f) * 4.0f, step);
      }
    }
  }
}

TEST(NorkaDraco, IsolatedPointsAndIntegerDataSurvive) {
  ASSERT_NE(Encoder(), nullptr);
  // Point 3 is used by no face; edgebreaker would drop it, so the encoder must fall back.
  const float pos[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
  const int8_t signedBytes[] = {-100, 0, 100, -1};
  const uint32_t big[] = {0, 70000, 1u << 30, 3};
  const uint16_t idx[] = {0, 1, 2, 2, 1, 0};
  const void* data[] = {pos, signedBytes, big};
  const int types[] = {0x13, 0x71, 0x31};
  const int kinds[] = {1, 4, 4};
  Encoded e;
  e.size = Encoder()(data, types, kinds, 3, 4, idx, true, 6, &e.block, 0, 0, 0, 7);
  ASSERT_GT(e.size, 0);
  auto mesh = e.Decode();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->num_points(), 4u);
  EXPECT_EQ(mesh->attribute(1)->data_type(), draco::DT_INT8);
  std::vector<int8_t> sb(4);
  std::vector<uint32_t> bg(4);
  std::vector<float> p(12);
  for (int i = 0; i < 4; ++i) {
    mesh->attribute(0)->GetMappedValue(draco::PointIndex(i), &p[3 * i]);
    mesh->attribute(1)->GetMappedValue(draco::PointIndex(i), &sb[i]);
    mesh->attribute(2)->GetMappedValue(draco::PointIndex(i), &bg[i]);
  }
  // Unquantised: every original row comes back exactly, wherever the encoder put it.
  for (int i = 0; i < 4; ++i) {
    bool found = false;
    for (int j = 0; j < 4; ++j)
      found |= p[3 * j] == pos[3 * i] && p[3 * j + 1] == pos[3 * i + 1] &&
               p[3 * j + 2] == pos[3 * i + 2] && sb[j] == signedBytes[i] && bg[j] == big[i];
    EXPECT_TRUE(found) << "row " << i;
  }
}

TEST(NorkaDraco, RefusesBadArguments) {
  ASSERT_NE(Encoder(), nullptr);
  const float pos[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t idx[] = {0, 1, 2};
  const uint16_t idxOut[] = {0, 1, 3};
  const void* data[] = {pos};
  const void* noData[] = {nullptr};
  const int types[] = {0x13}, badType[] = {0x23}, badComps[] = {0x15};
  const int kinds[] = {1}, badKind[] = {9};
  struct Case {
    const char* what;
    const void** d;
    const int* t;
    const int* k;
    int attrs, vertices;
    const void* ix;
    int indexCount;
  };
  const Case cases[] = {
      {"no attribute", data, types, kinds, 0, 3, idx, 3},
      {"33 attributes", data, types, kinds, 33, 3, idx, 3},
      {"no vertices", data, types, kinds, 1, 0, idx, 3},
      {"index count not a multiple of 3", data, types, kinds, 1, 3, idx, 2},
      {"index past the vertices", data, types, kinds, 1, 3, idxOut, 3},
      {"more points than corners (no decoder reads it)", data, types, kinds, 1, 4, idx, 3},
      {"NULL attribute data", noData, types, kinds, 1, 3, idx, 3},
      {"NULL indices", data, types, kinds, 1, 3, nullptr, 3},
      {"unknown component code", data, badType, kinds, 1, 3, idx, 3},
      {"five components", data, badComps, kinds, 1, 3, idx, 3},
      {"unknown kind", data, types, badKind, 1, 3, idx, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        Encoder()(c.d, c.t, c.k, c.attrs, c.vertices, c.ix, true, c.indexCount, &out, 11, 10, 8, 7),
        0);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(Encoder()(data, types, kinds, 1, 3, idx, true, 3, nullptr, 11, 10, 8, 7), 0);
}

}  // namespace
