// The slot rules of the log board on a private block, read back with the monitor's reader: the
// header, the ring of ids, removal by id, the cut of long texts in both code pages, and
// concurrent writers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "board_reader.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/LogBoard.h"

namespace {
bool Gbk() {
  return NkStringUtils::GetAnsiCodePage() == 936;
}

struct Block {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(nkframe::kLogBoardBytes, 0xAB);
  nkframe::LogSlots slots{bytes.data()};
  std::vector<nkboard::Slot> Live() const { return nkboard::LiveSlots(bytes.data()); }
  std::string TextOfSlot(uint32_t index) const {
    for (const auto& s : Live())
      if (s.index == index) return s.text;
    return "";
  }
  uint32_t IdOfSlot(uint32_t index) const {
    return nkboard::ReadU32(nkboard::SlotAt(bytes.data(), index));
  }
};

TEST(LogSlots, StartsEmptyWithTheHeader) {
  Block b;  // filled with 0xAB before: the board must zero everything itself
  ASSERT_EQ(nkframe::kLogBoardBytes, nkboard::kBoardBytes);
  EXPECT_TRUE(nkboard::HeaderValid(b.bytes.data(), b.bytes.size()));
  EXPECT_TRUE(b.Live().empty());
  for (size_t i = nkboard::kHeaderBytes; i < b.bytes.size(); ++i) ASSERT_EQ(b.bytes[i], 0) << i;
}

TEST(LogSlots, IdsRingThroughTheSlots) {
  Block b;
  EXPECT_EQ(b.slots.Add(nullptr), 0u);  // writes nothing and takes no id
  EXPECT_TRUE(b.Live().empty());
  for (uint32_t i = 0; i < 1024; ++i)
    ASSERT_EQ(b.slots.Add(("text " + std::to_string(i)).c_str()), i);
  EXPECT_EQ(b.Live().size(), 1024u);

  // The 1025th text overwrites slot 0; only its own id removes it.
  EXPECT_EQ(b.slots.Add("late"), 1024u);
  EXPECT_EQ(b.IdOfSlot(0), 1024u);
  EXPECT_EQ(b.TextOfSlot(0), "late");  // the longer "text 0" left no tail behind
  b.slots.Remove(0);
  EXPECT_EQ(b.TextOfSlot(0), "late");
  b.slots.Remove(1024);
  EXPECT_EQ(b.TextOfSlot(0), "");
  EXPECT_EQ(b.Live().size(), 1023u);

  // Removing a slot that an id no longer holds leaves the newer text; unknown ids do nothing.
  b.slots.Remove(1);
  b.slots.Remove(5000);
  EXPECT_EQ(b.TextOfSlot(1), "");
  EXPECT_EQ(b.Live().size(), 1022u);

  b.slots.RemoveAll();
  EXPECT_TRUE(b.Live().empty());
  EXPECT_EQ(b.IdOfSlot(2), 2u);  // ids stay
  EXPECT_EQ(b.slots.Add("after"), 1025u);
  EXPECT_EQ(b.TextOfSlot(1), "after");
}

struct CutCase {
  const char* what;
  std::string text;
  size_t utf8Kept;  // bytes stored under UTF-8
  size_t gbkKept;   // bytes stored under GBK
};

TEST(LogSlots, LongTextsKeepWholeCharacters) {
  const std::string a505(505, 'a');
  const std::string a504(504, 'a');
  const std::string gbkZhong = "\xD6\xD0";       // 中 in GBK
  const std::string utf8Zhong = "\xE4\xB8\xAD";  // 中 in UTF-8
  const std::string utf8Two = "\xC3\xA9";        // é in UTF-8
  const CutCase cases[] = {
      {"507 bytes are stored whole", std::string(507, 'x'), 507, 507},
      {"508 bytes are cut to 506", std::string(508, 'x'), 506, 506},
      {"a long text is cut to 506", std::string(5000, 'x'), 506, 506},
      // GBK: the double-byte character starting at byte 506 is kept whole (507 bytes).
      {"double byte at 506", a505 + gbkZhong + std::string(10, 'z'), 506, 507},
      {"double byte at 505", a504 + gbkZhong + std::string(10, 'z'), 506, 506},
      // UTF-8: a three-byte character at byte 506 would pass the slot's 507 bytes: left out.
      {"three bytes at 506", a505 + utf8Zhong + std::string(10, 'z'), 505, 507},
      {"two bytes at 506", a505 + utf8Two + std::string(10, 'z'), 507, 507},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Block b;
    b.slots.Add(c.text.c_str());
    const size_t kept = Gbk() ? c.gbkKept : c.utf8Kept;
    EXPECT_EQ(b.TextOfSlot(0), c.text.substr(0, kept));
    // Everything after the kept bytes is zero, so the slot ends inside its 508 bytes.
    const uint8_t* text = nkboard::SlotAt(b.bytes.data(), 0) + 4;
    for (size_t i = kept; i < nkboard::kTextBytes; ++i) ASSERT_EQ(text[i], 0) << i;
  }
}

TEST(LogSlots, ConcurrentWritersGetDistinctIds) {
  Block b;
  constexpr int kThreads = 8;
  constexpr int kEach = 1500;
  struct Write {
    uint32_t id;
    std::string text;
    bool removed;
  };
  std::vector<std::vector<Write>> writes(kThreads);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string text = "w" + std::to_string(t) + "-" + std::to_string(i);
        const uint32_t id = b.slots.Add(text.c_str());
        const bool remove = i % 3 == 0;
        if (remove) b.slots.Remove(id);
        writes[t].push_back({id, std::move(text), remove});
      }
    });
  }
  for (auto& w : writers) w.join();
  std::map<uint32_t, const Write*> byId;
  for (const auto& v : writes)
    for (const auto& w : v) byId[w.id] = &w;
  ASSERT_EQ(byId.size(), size_t{kThreads * kEach});
  EXPECT_EQ(byId.rbegin()->first, uint32_t{kThreads * kEach - 1});
  // Each live slot holds the text its id wrote, and no removed text is left.
  for (const auto& s : b.Live()) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(s.id & 0x3FF, s.index);
    auto it = byId.find(s.id);
    ASSERT_NE(it, byId.end());
    EXPECT_EQ(s.text, it->second->text);
    EXPECT_FALSE(it->second->removed);
  }
}
}  // namespace
