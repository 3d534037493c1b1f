// Variant letters of tiles, and the build records shared by the steps of a tile build.
#include <gtest/gtest.h>

#include "body_context/InstanceRecord.h"
#include "body_context/MaterialDocument.h"
#include "variants/TileVariant.h"

namespace nktiles {
namespace {

struct VariantCase {
  bool gltf2, draco, raw;
  const char* letter;
};
const VariantCase kVariants[] = {
    {false, false, false, ""}, {false, false, true, "m"},
    {false, true, false, ""},  // Draco exists only with glTF 2.0: not looked at
    {false, true, true, "m"},  {true, false, false, "n"},
    {true, false, true, "j"},  {true, true, false, "r"},
    {true, true, true, "k"},
};

TEST(TileVariant, Letters) {
  for (const auto& c : kVariants) {
    SCOPED_TRACE(testing::Message() << c.gltf2 << c.draco << c.raw);
    EXPECT_STREQ(TileVariantLetter(c.gltf2, c.draco, c.raw), c.letter);
    EXPECT_EQ(MakeTileVariantSuffix(c.gltf2, c.draco, c.raw).ToUtf8(), c.letter);
  }
  EXPECT_EQ((TileVariant{false, true, false}.VersionCode()), 256u);
  EXPECT_EQ((TileVariant{true, false, false}.VersionCode()), 512u);
}

struct OwnerCase {
  const NkWChar* a;
  const NkWChar* b;
  const char* key;
};
const OwnerCase kOwners[] = {
    {u"A", u"B", "A_B"}, {u"A", u"", ""},     {u"", u"B", ""},
    {nullptr, u"B", ""}, {u"A", nullptr, ""}, {u"楼栋", u"3号", "楼栋_3号"},
};

TEST(InstanceRecord, OwnerKeyOnlyWhenBothPartsAreGiven) {
  for (const auto& c : kOwners) {
    SCOPED_TRACE(c.key);
    InstanceRecord r(42, u"door", c.a, c.b);
    EXPECT_EQ(r.id, 42u);
    EXPECT_EQ(r.name.ToUtf8(), "door");
    EXPECT_EQ(r.ownerKey.ToUtf8(), c.key);
  }
}

TEST(InstanceRecord, ClearDestroysEveryRecordAndEmptiesTheArray) {
  InstanceRecordArray records;
  for (uint32_t i = 0; i < 20; ++i) records.Add(new InstanceRecord(i, u"n", u"a", u"b"));
  ASSERT_EQ(records.GetCount(), 20);
  ClearInstanceRecords(records);  // the leak check of the asan run proves the deletes
  EXPECT_EQ(records.GetCount(), 0);
  records.Add(new InstanceRecord(7, nullptr, nullptr, nullptr));
  EXPECT_EQ(records[0]->id, 7u);  // index = batch id again from 0
  EXPECT_TRUE(records[0]->name.IsEmpty());
  ClearInstanceRecords(records);
}

}  // namespace
}  // namespace nktiles
