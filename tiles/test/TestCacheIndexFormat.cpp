// "cache.dat": the fixed bytes of a small index, round trips, version 1, and every way a file can
// be cut or corrupt (each case in a fresh vector, so the sanitizers see any read past its end).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cache/TileCacheIndex.h"

namespace nktiles {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts each word out low byte first whatever the host's byte order, so 0x11223344 becomes 44 33 22
// 11, as kGolden begins. Negative ids are given as their two's complement: set -5 is 0xFFFFFFFB.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

// Set 3, class 12, tile 250, one stamp {0x1C0, 1700000000}.
const Bytes kGolden = {
    0x44, 0x33, 0x22, 0x11, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0xFA, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x00, 0x00, 0xF1,
    0x53, 0x65, 0xDD, 0xDD, 0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF,
};

// Must stay in step with kGolden: 1700000000 is 0x6553F100, the bytes 00 F1 53 65 there.
TileCacheIndex GoldenIndex() {
  TileCacheIndex index;
  index[3][12][250] = {{0x1C0, 1700000000u}};
  return index;
}

bool Read(const Bytes& bytes, TileCacheIndex& out) {
  return ReadCacheIndex(std::span<const uint8_t>(bytes.data(), bytes.size()), out);
}

TEST(CacheIndexFormat, FixedBytesOfASmallIndex) {
  // Writer and reader are each held to the fixed bytes, because a round trip alone would pass if
  // both changed the format in the same way.
  EXPECT_EQ(WriteCacheIndex(GoldenIndex()), kGolden);
  TileCacheIndex read;
  ASSERT_TRUE(Read(kGolden, read));
  EXPECT_EQ(read, GoldenIndex());
}

TEST(CacheIndexFormat, RoundTripKeepsSignedOrderAndStampOrder) {
  TileCacheIndex index;
  // Class -1 is stored as 0xFFFFFFFF, the level-1 end mark. That is allowed here, since an id is
  // refused only when it equals the end mark of its own level.
  index[3][-1][7] = {{0x103, 0}, {0x183, 0}};  // blocks and class-less documents
  index[3][12][250] = {{0x1C0, 1}, {0x040, 2}, {0x052, 3}};
  // A tile without stamps, and set 9 without classes below, must come back as keys with nothing
  // under them; dropping them would break the equality.
  index[3][12][1] = {};
  index[-5][0x7FFFFFFF][-2] = {{0, 0xFFFFFFFFu}};
  index[9] = {};
  const Bytes bytes = WriteCacheIndex(index);
  TileCacheIndex read;
  ASSERT_TRUE(Read(bytes, read));
  EXPECT_EQ(read, index);
  // Ids in signed order: class 0xFFFFFFFF before class 12, set -5 before set 3.
  TileCacheIndex small;
  small[3][12][250] = {{0x40, 2}};
  small[3][-1][7] = {{0x103, 0}};
  small[-5] = {};
  // Set -5 has a class count of 0, so its 0xEEEEEEEE follows at once. In set 3 each class closes
  // its tiles with 0xDDDDDDDD, and one 0xEEEEEEEE closes both classes.
  EXPECT_EQ(WriteCacheIndex(small),
            Words({0x11223344, 2, 2,   0xFFFFFFFB, 0,     0xEEEEEEEE, 3,          2,  //
                   0xFFFFFFFF, 1, 7,   1,          0x103, 0,          0xDDDDDDDD,     //
                   12,         1, 250, 1,          0x40,  2,          0xDDDDDDDD, 0xEEEEEEEE,
                   0xFFFFFFFF}));
}

TEST(CacheIndexFormat, VersionOneStampsHaveTwelveBytes) {
  // In version 1 an extra word stands before the flags and time of each stamp (0xAAAAAAAA and
  // 0xBBBBBBBB here). The reader must skip it, as the expected index has no place for it.
  const Bytes v1 = Words({0x11223344, 1, 1, 3, 1, 12, 1, 250, 2, 0xAAAAAAAA, 0x1C0, 1700000000,
                          0xBBBBBBBB, 0x040, 5, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF});
  TileCacheIndex read;
  ASSERT_TRUE(Read(v1, read));
  TileCacheIndex expect;
  expect[3][12][250] = {{0x1C0, 1700000000u}, {0x040, 5}};
  EXPECT_EQ(read, expect);
  // Written again it becomes version 2 with 8-byte stamps.
  const Bytes v2 = WriteCacheIndex(read);
  // Two stamps lose 4 bytes each: 18 words are 72 bytes, and version 2 needs 64.
  EXPECT_EQ(v2.size(), v1.size() - 8);
  // Byte 4 is the low byte of the version word, right after the 4-byte magic.
  EXPECT_EQ(v2[4], 2);
}

TEST(CacheIndexFormat, EveryCutIsRejected) {
  // Runs from the empty file to 55 of the 56 bytes; the full length is left out because it is
  // valid.
  for (size_t n = 0; n < kGolden.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes cut(kGolden.begin(), kGolden.begin() + static_cast<ptrdiff_t>(n));
    TileCacheIndex read;
    // Filled beforehand, so that the check for empty shows a failed read clears the caller's index
    // and leaves neither old nor half-read entries.
    read[1][1][1] = {{1, 1}};
    EXPECT_FALSE(Read(cut, read));
    EXPECT_TRUE(read.empty());
  }
}

TEST(CacheIndexFormat, CorruptFiles) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
  };
  // Level counts are signed, so 0xFFFFFFFE is -2 and reads as no entries, while a stamp count of
  // 0xFFFFFFFF is taken as 4294967295 and refused. The ignored trailing bytes do not begin with
  // the journal mark 0x4C4E524A.
  const Case cases[] = {
      {"wrong magic", Words({0x11223345, 2, 0, 0xFFFFFFFF}), false},
      {"version 0", Words({0x11223344, 0, 0, 0xFFFFFFFF}), false},
      {"version 3", Words({0x11223344, 3, 0, 0xFFFFFFFF}), false},
      {"empty index", Words({0x11223344, 2, 0, 0xFFFFFFFF}), true},
      {"negative count means none", Words({0x11223344, 2, 0xFFFFFFFE, 0xFFFFFFFF}), true},
      {"wrong level-1 end mark", Words({0x11223344, 2, 0, 0xEEEEEEEE}), false},
      {"set id equal to the level-1 end mark",
       Words({0x11223344, 2, 1, 0xFFFFFFFF, 0, 0xEEEEEEEE, 0xFFFFFFFF}), false},
      {"class id equal to the level-2 end mark",
       Words({0x11223344, 2, 1, 3, 1, 0xEEEEEEEE, 0, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF}), false},
      {"tile id equal to the level-3 end mark",
       Words({0x11223344, 2, 1, 3, 1, 12, 1, 0xDDDDDDDD, 0, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF}),
       false},
      {"wrong level-2 end mark", Words({0x11223344, 2, 1, 3, 0, 0xDDDDDDDD, 0xFFFFFFFF}), false},
      {"wrong level-3 end mark",
       Words({0x11223344, 2, 1, 3, 1, 12, 0, 0xEEEEEEEE, 0xEEEEEEEE, 0xFFFFFFFF}), false},
      {"stamp count of -1 read as unsigned",
       Words({0x11223344, 2, 1, 3, 1, 12, 1, 250, 0xFFFFFFFF, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF}),
       false},
      {"a count larger than the file",
       Words({0x11223344, 2, 0x7FFFFFFF, 3, 0, 0xEEEEEEEE, 0xFFFFFFFF}), false},
      {"bytes after the level-1 end mark are ignored",
       Words({0x11223344, 2, 0, 0xFFFFFFFF, 0x12345678, 0x9ABCDEF0}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes fresh = c.bytes;
    TileCacheIndex read;
    EXPECT_EQ(Read(fresh, read), c.accepted);
  }
  // Seven bytes hold the whole magic but only three bytes of the version.
  const Bytes seven(kGolden.begin(), kGolden.begin() + 7);
  TileCacheIndex read;
  EXPECT_FALSE(Read(seven, read));
}

TEST(CacheIndexFormat, AHundredStampsLoadButMoreAreWrittenAndThenRejected) {
  for (uint32_t n : {100u, 101u}) {
    SCOPED_TRACE(n);
    TileCacheIndex index;
    auto& stamps = index[1][2][3];
    for (uint32_t f = 0; f < n; ++f) stamps.push_back({f, f});
    const Bytes bytes = WriteCacheIndex(index);
    // Magic and version take 8 bytes. The ten words are three pairs of count and id, the stamp
    // count and three end marks. With 100 stamps of 8 bytes that makes 848.
    EXPECT_EQ(bytes.size(), 8 + 4 * 10 + 8 * n);
    TileCacheIndex read;
    // The limit is the reader's: the writer puts out 101 stamps without complaint, but that file
    // no longer loads.
    EXPECT_EQ(Read(bytes, read), n <= 100);
  }
}

TEST(CacheIndexFormat, AKeyStandingTwiceReplacesTheEarlierOne) {
  // The tile count is 2 although both ids are 250, as it counts entries in the file and not
  // distinct keys. The time tells which entry won.
  const Bytes twice = Words({0x11223344, 2, 1, 3, 1, 12, 2,  //
                             250, 1, 0x40, 1,                // first tile 250
                             250, 1, 0x40, 2,                // replaces it
                             0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF});
  TileCacheIndex read;
  ASSERT_TRUE(Read(twice, read));
  ASSERT_EQ(read[3][12][250].size(), 1u);
  EXPECT_EQ(read[3][12][250][0], (CachedTileStamp{0x40, 2}));
}

// The golden index followed by a journal of the given records.
Bytes WithJournal(const std::vector<CacheIndexRecord>& records) {
  Bytes out = kGolden;
  // Sized before any write, because the two journal writers store through raw pointers and a later
  // resize could move the buffer.
  out.resize(kGolden.size() + 4 + records.size() * kCacheJournalRecordBytes);
  WriteJournalMark(out.data() + kGolden.size());
  for (size_t i = 0; i < records.size(); ++i)
    WriteJournalRecord(records[i], out.data() + kGolden.size() + 4 + i * kCacheJournalRecordBytes);
  return out;
}

TEST(CacheIndexJournal, RecordsApplyInOrderAsStoresDo) {
  const Bytes bytes = WithJournal({
      {3, 12, 251, {0x040, 7}},           // a new tile
      {3, 12, 250, {0x1C0, 1700000001}},  // the same flags: a new time
      {3, 12, 250, {0x052, 4}},           // other flags: a second stamp
      {-5, -1, 9, {0x103, 0}},            // new levels
  });
  EXPECT_EQ(Words({0x4C4E524A}), Bytes(bytes.begin() + 56, bytes.begin() + 60));
  // A record starts with set, class, tile, flags and time, 20 bytes in all; its check comes on top
  // of these.
  EXPECT_EQ(Words({3, 12, 251, 0x40, 7}), Bytes(bytes.begin() + 60, bytes.begin() + 80));
  TileCacheIndex read;
  CacheIndexLayout layout;
  ASSERT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, read, &layout));
  TileCacheIndex expect;
  // The second record changes the time of the golden stamp in place, and the third appends {0x052,
  // 4} behind it, so the order of the stamps is part of the result.
  expect[3][12][250] = {{0x1C0, 1700000001u}, {0x052, 4}};
  expect[3][12][251] = {{0x040, 7}};
  expect[-5][-1][9] = {{0x103, 0}};
  EXPECT_EQ(read, expect);
  EXPECT_EQ(layout.version, 2u);
  EXPECT_EQ(layout.levelsEnd, kGolden.size());
  EXPECT_EQ(layout.journalStart, kGolden.size() + 4);
  EXPECT_EQ(layout.wholeRecordsEnd, bytes.size());
  EXPECT_EQ(layout.records, 4u);
}

// A writer killed inside an append leaves a cut record: every cut of the last record keeps the
// records before it, and the layout says where the next record must start.
TEST(CacheIndexJournal, EveryCutOfTheLastRecordKeepsTheOthers) {
  const Bytes whole = WithJournal({{3, 12, 251, {0x040, 7}}, {3, 12, 252, {0x040, 8}}});
  // Stops one byte short of a whole record, since cutting all of it would leave an intact journal
  // of one record.
  for (size_t cut = 1; cut < kCacheJournalRecordBytes; ++cut) {
    SCOPED_TRACE(cut);
    const Bytes fresh(whole.begin(), whole.end() - static_cast<ptrdiff_t>(cut));
    TileCacheIndex read;
    CacheIndexLayout layout;
    ASSERT_TRUE(ReadCacheIndex({fresh.data(), fresh.size()}, read, &layout));
    EXPECT_EQ(read[3][12].count(251), 1u);
    EXPECT_EQ(read[3][12].count(252), 0u);
    // The same offset for every cut: an append there overwrites the torn bytes, whereas one at the
    // end of the file would put the new record out of step.
    EXPECT_EQ(layout.wholeRecordsEnd, whole.size() - kCacheJournalRecordBytes);
  }
  // Cut inside the journal mark: the index of the levels alone.
  for (size_t keep = 1; keep < 4; ++keep) {
    Bytes fresh = kGolden;
    fresh.insert(fresh.end(), whole.begin() + 56,
                 whole.begin() + 56 + static_cast<ptrdiff_t>(keep));
    TileCacheIndex read;
    CacheIndexLayout layout;
    ASSERT_TRUE(ReadCacheIndex({fresh.data(), fresh.size()}, read, &layout));
    EXPECT_EQ(read, GoldenIndex());
    // Zero stands for no journal; a real one cannot start there, as the levels come first.
    EXPECT_EQ(layout.journalStart, 0u);
  }
}

TEST(CacheIndexJournal, RecordsThatCannotStandArePassedOver) {
  Bytes bytes = WithJournal({{3, 12, 251, {0x040, 7}},
                             {3, 12, 252, {0x040, 8}},
                             {3, 12, static_cast<int32_t>(0xDDDDDDDD), {0x040, 9}},
                             {3, 12, 253, {0x040, 9}}});
  // Offset 16 is the low byte of the time, after four words. The flip turns 8 into 9 while the
  // stored check stays as it was.
  bytes[kGolden.size() + 4 + kCacheJournalRecordBytes + 16] ^= 1;  // the time of tile 252
  TileCacheIndex read;
  CacheIndexLayout layout;
  ASSERT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, read, &layout));
  EXPECT_EQ(read[3][12].count(251), 1u);
  EXPECT_EQ(read[3][12].count(252), 0u) << "a wrong check";
  // The three are 250 from the golden levels, 251 and 253.
  EXPECT_EQ(read[3][12].size(), 3u) << "the end mark as a tile id would make the file unreadable";
  EXPECT_EQ(read[3][12].count(253), 1u) << "the records after them still count";
  // Counts whole records, including the two passed over, so it is not the number of stamps
  // applied.
  EXPECT_EQ(layout.records, 4u);
  // A zeroed record (a lost write) fails its check too.
  Bytes zeroed = WithJournal({{3, 12, 251, {0x040, 7}}});
  zeroed.resize(zeroed.size() + kCacheJournalRecordBytes, 0);
  ASSERT_TRUE(ReadCacheIndex({zeroed.data(), zeroed.size()}, read));
  EXPECT_EQ(read[3][12].size(), 2u);
  // The lookup itself may insert set 0, so the test asks for no classes under it and not for its
  // absence.
  EXPECT_EQ(read[0].size(), 0u);
}

TEST(CacheIndexJournal, AddStampKeepsAtMostAHundredStampsPerTile) {
  TileCacheIndex index;
  // Fills the tile with flags 0 to 99, each distinct, since equal flags would only replace a time.
  for (uint32_t f = 0; f < kMaxStampsPerTile; ++f) EXPECT_TRUE(AddStamp(index, {1, 2, 3, {f, 1}}));
  EXPECT_FALSE(AddStamp(index, {1, 2, 3, {1000, 1}}));
  // Works on a full tile because the count stays at 100; the old time 1 for flags 5 is gone
  // afterwards.
  EXPECT_TRUE(AddStamp(index, {1, 2, 3, {5, 2}})) << "a new time for flags it holds";
  EXPECT_TRUE(HasStamp(index, 1, 2, 3, {5, 2}));
  EXPECT_FALSE(HasStamp(index, 1, 2, 3, {5, 1}));
  const Bytes bytes = WriteCacheIndex(index);
  TileCacheIndex read;
  // Because AddStamp stops at the reader's own limit, an index built through it alone can be read
  // back after writing.
  EXPECT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, read));
}

}  // namespace
}  // namespace nktiles
