// Reading a blob whole: sizes at the chunk boundaries, a blob without a byte, a NULL blob, and a
// read that fails half way because the row changed under the open blob.
#include <vector>

#include "TilesCoreTest.h"
#include "nkframe/ReadBlobData.h"

using namespace tilestest;

namespace {

constexpr int kChunk = nkframe::kBlobChunkBytes;
const int kSizes[] = {1,          1000,       kChunk - 1,     kChunk,
                      kChunk + 1, 2 * kChunk, 2 * kChunk + 1, 3 * kChunk + 17};

std::vector<uint8_t> Pattern(int size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class BlobReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto dir = nktest::TestInstall::Init().MakeFolder("blobs");
    nktest::ModelDbBuilder b(dir / "blobs.nkd");
    for (int size : kSizes) b.Texture({"t" + std::to_string(size), "t.png", Pattern(size)});
    b.Texture({"empty", "e.png", {}});
    b.Texture({"changing", "c.png", Pattern(2 * kChunk + 5)});
    b.Write();
    nktest::RegistryBuilder().DataSource("blobs", dir / "blobs.nkd").Apply();
  }

  void SetUp() override {
    nktest::HandleGuard err;
    m_connection = CConnectionPool::CreateInstance(true)->GetConnection("blobs", err.Out());
    ASSERT_NE(m_connection, nullptr) << ErrorOf(err.Get());
    m_ds = m_connection->DS();
    CNkRef<CNkDataset> dataset(m_ds->OpenDataset());
    ASSERT_TRUE(dataset);
    m_textures = dataset->GetTextureTable();
    ASSERT_NE(m_textures, nullptr);
  }
  void TearDown() override {
    for (CNkObject* o : {static_cast<CNkObject*>(m_textures), static_cast<CNkObject*>(m_ds),
                         static_cast<CNkObject*>(m_connection)})
      if (o) o->Release();
  }

  // The image blob of a texture (+1).
  CNkBlob* Image(const std::string& name) {
    CNkRef<CNkTexture> texture(m_textures->GetTexture(NkStringUtils::FromUtf8(name).c_str(), true));
    EXPECT_TRUE(texture) << name;
    return texture ? texture->GetImage() : nullptr;
  }

  CNkThreadDBDataSource* m_connection = nullptr;
  CNkDBDataSource* m_ds = nullptr;
  CNkTextureTable* m_textures = nullptr;
};

TEST_F(BlobReader, SizesAroundTheChunk) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    nktest::LiveObjectCheck live;  // the blob reference is taken over and released
    uint32_t len = 7;
    nktest::HandleGuard err;
    Answer<uint8_t> bytes(
        nkframe::ReadBlobData(Image("t" + std::to_string(size)), &len, err.Out()));
    ASSERT_TRUE(bytes) << ErrorOf(err.Get());
    EXPECT_EQ(err.Get(), 0u);
    ASSERT_EQ(len, static_cast<uint32_t>(size));
    EXPECT_EQ(std::vector<uint8_t>(bytes.get(), bytes.get() + len), Pattern(size));
  }
}

TEST_F(BlobReader, NoBlobAndEmptyBlob) {
  uint32_t len = 7;
  nktest::HandleGuard err;
  // No blob at all: nothing to report.
  EXPECT_EQ(nkframe::ReadBlobData(nullptr, &len, err.Out()), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(err.Get(), 0u);
  // A blob without a byte fails with the blob's own error.
  len = 7;
  EXPECT_EQ(nkframe::ReadBlobData(Image("empty"), &len, err.Out()), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 16)) << ErrorOf(err.Get());
  // Without an error pointer the error is dropped.
  nktest::LiveObjectCheck live;
  EXPECT_EQ(nkframe::ReadBlobData(Image("empty"), &len, nullptr), nullptr);
}

TEST_F(BlobReader, RowChangedUnderTheOpenBlob) {
  CNkBlob* blob = Image("changing");
  ASSERT_NE(blob, nullptr);
  uint8_t first = 0;
  ASSERT_EQ(blob->GetData(&first, 1), 1);  // the blob is open now
  ASSERT_TRUE(m_ds->ExecuteSQL(u"UPDATE NK_TEXTURE SET IMAGE=zeroblob(10) WHERE NAME='changing'"))
      << U8(m_ds->GetErrorMsg());
  uint32_t len = 7;
  nktest::HandleGuard err;
  EXPECT_EQ(nkframe::ReadBlobData(blob, &len, err.Out()), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 13)) << ErrorOf(err.Get());
}

}  // namespace
