// The growable array's growth and resizing, the fixed-size allocators and the collections.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "nkfcu/NkAlloc.h"
#include "nkfcu/NkArray.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/testkit/Handles.h"

namespace {

// Capacities seen while adding `adds` elements one by one.
template <class T>
std::vector<int> Capacities(int adds, int growBy = 8) {
  // Records a capacity only when it differs from the last one, so the result lists the growth
  // steps, not one entry for each Add.
  CNkArray<T> a(growBy);
  std::vector<int> seen;
  T v{};
  for (int i = 0; i < adds; ++i) {
    a.Add(v);
    if (seen.empty() || seen.back() != a.GetCapacity()) seen.push_back(a.GetCapacity());
  }
  return seen;
}

using V = std::vector<int>;

}  // namespace

TEST(CNkArray, GrowthDoublesBelow64KiBThenAdds64KiB) {
  // With 8-byte pointers, 8192 elements fill 64 KiB, and adding 65536 / 8 = 8192 gives 16384, just
  // as doubling would. Only the following step, to 24576, tells the two rules apart, hence 16385
  // adds.
  EXPECT_EQ(Capacities<void*>(16385),
            (V{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 24576}));
  // 4096 x 24 bytes is past 64 KiB: the next step is 65536 / 24 = 2730 elements.
  EXPECT_EQ(Capacities<double[3]>(4097), (V{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 6826}));
  // 2048 x 32 bytes is exactly 64 KiB, no longer below it: 2048 more.
  EXPECT_EQ(Capacities<double[4]>(4097), (V{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 6144}));
  EXPECT_EQ(Capacities<int>(3, 0), (V{1, 2, 4}));   // growBy 0 still grows by 1
  EXPECT_EQ(Capacities<int>(33, 32), (V{32, 64}));  // growBy above the doubling step
}

TEST(CNkArray, InsertAndRemoveMoveTheRest) {
  CNkArray<int> a;
  for (int v : {1, 2, 4}) a.Add(v);
  // The 3 goes in front of the 4, then the 0 shifts everything up, so that in the end each value
  // equals its index.
  a.InsertAt(2, 3);
  a.InsertAt(0, 0);
  a.InsertAt(99, 5);  // past the end appends
  ASSERT_EQ(a.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], i);
  a.RemoveAt(0);
  // After the first removal the array holds 1 to 5, so index 4 is the last element.
  a.RemoveAt(4);
  a.RemoveAt(7);  // out of range: nothing
  ASSERT_EQ(a.GetCount(), 4);
  EXPECT_EQ(std::vector<int>(a.GetData(), a.GetData() + 4), (std::vector<int>{1, 2, 3, 4}));
  // Add answers the index of the new element, which is the count before the call.
  EXPECT_EQ(a.Add(9), 4);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 8) << "RemoveAll keeps the storage";

  // An element type that is itself an array must be stored whole, not as a pointer.
  CNkArray<double[3]> points;
  const double p[3] = {1, 2, 3};
  points.Add(p);
  EXPECT_EQ(points[0][2], 3.0);
}

TEST(CNkArray, SetSize) {
  CNkArray<int> a;
  for (int i = 0; i < 5; ++i) a.Add(i);  // capacity 8
  // Kept as an integer, so the later comparison doesn't touch a pointer whose storage might have
  // been freed.
  const auto before = reinterpret_cast<uintptr_t>(a.GetData());
  a.SetSize(8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.GetData()), before) << "n = capacity changes nothing";
  EXPECT_EQ(a.GetCount(), 5);

  // SetSize sets the capacity; growing it leaves the count and the contents alone.
  a.SetSize(20);
  EXPECT_EQ(a.GetCapacity(), 20);
  EXPECT_EQ(a.GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], i);

  // Shrinking below the count drops the elements past the new capacity.
  a.SetSize(3);
  EXPECT_EQ(a.GetCapacity(), 3);
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a[2], 2);
  a.Add(7);  // full at 3: grows by max(3, growBy)
  // 3 + 8 = 11, the 8 being the default step.
  EXPECT_EQ(a.GetCapacity(), 11);
  EXPECT_EQ(a[3], 7);

  // Zero gives the storage up, in contrast to RemoveAll.
  a.SetSize(0);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(a.GetCount(), 0);
}

TEST(FixedAlloc, SizeClasses) {
  struct Row {
    CNkFixedAlloc& alloc;
    size_t bytes;
  };
  const Row rows[] = {{_TempData64B(), 64},   {_TempData128B(), 128},   {_TempData256B(), 256},
                      {_TempData512B(), 512}, {_TempData1024B(), 1024}, {_TempDataStr64(), 128}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(r.alloc.BlockSize(), r.bytes);
    void* p = r.alloc.Alloc();
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, r.bytes);  // the whole block is ours (ASan checks the bounds)
    r.alloc.Free(p);
    // Freeing null must be accepted.
    r.alloc.Free(nullptr);
  }
  // Each call must answer the same allocator, so that a block taken through one call can be
  // returned through another.
  EXPECT_EQ(&_TempData64B(), &_TempData64B());
}

namespace {
class Counted : public CNkObject {
  NK_DECLARE_CLASS(Counted)
};
NK_IMPLEMENT_CLASS(Counted, CNkObject)
}  // namespace

TEST(Collections, ObjectCollectionHoldsOneReferencePerItem) {
  // Declared ahead of the objects so that its scope spans their whole life.
  nktest::LiveObjectCheck live;
  auto* c = new CNkCollection;
  auto* a = new Counted;
  auto* b = new Counted;
  c->Add(a);
  c->Add(b);
  c->Add(a);
  c->Add(nullptr);
  // Four Adds but three items: the null was not stored.
  EXPECT_EQ(c->Count(), 3);
  // One reference from new and two from the collection, because duplicates are kept and counted
  // separately.
  EXPECT_EQ(a->GetRefCount(), 3);
  EXPECT_EQ(c->Item(1), b);
  EXPECT_EQ(b->GetRefCount(), 2) << "Item lends, it does not add a reference";
  EXPECT_EQ(c->Item(3), nullptr);
  EXPECT_EQ(c->Item(-1), nullptr);
  c->RemoveAt(0);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(c->Item(0), b);
  c->RemoveAt(5);
  // Once the test's own references are gone, the one left on a belongs to its second entry.
  a->Release();
  b->Release();
  EXPECT_EQ(a->GetRefCount(), 1) << "the collection keeps its items alive";
  EXPECT_TRUE(c->IsKindOf(&CNkObject::m_class));
  c->Release();  // releases what it still holds
}

TEST(Collections, StringCollection) {
  nktest::LiveObjectCheck live;
  auto* s = new CNkStringCollection;
  s->Add(CNkString(u"Wall.png"));
  s->Add(CNkString(u"roof.png"));
  s->Add(CNkString(u"wall.png"));
  // The default search is case-sensitive and passes over "Wall.png" at 0; with true, case is
  // ignored and that first entry wins.
  EXPECT_EQ(s->Find(u"wall.png"), 2);
  EXPECT_EQ(s->Find(u"WALL.PNG", true), 0);
  EXPECT_EQ(s->Find(u"WALL.PNG"), -1);
  EXPECT_EQ(s->Item(1).str(), u"roof.png");
  // An index past the end answers an empty text.
  EXPECT_TRUE(s->Item(3).IsEmpty());
  s->RemoveAt(0);
  EXPECT_EQ(s->Item(0).str(), u"roof.png");
  s->Clear();
  EXPECT_EQ(s->Count(), 0);
  // The cast goes by the runtime class: the object's own class succeeds, the other collection
  // class gives null.
  EXPECT_TRUE(nk_cast<CNkStringCollection>(static_cast<CNkObject*>(s)) == s);
  EXPECT_EQ(nk_cast<CNkCollection>(static_cast<CNkObject*>(s)), nullptr);
  s->Release();
}
