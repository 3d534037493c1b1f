// Objects, descriptors and handles as the host sees them.
#include <gtest/gtest.h>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkObject.h"

namespace {
class Base : public CNkObject {
  NK_DECLARE_CLASS(Base)
};
class Derived : public Base {
  NK_DECLARE_CLASS(Derived)
};
NK_IMPLEMENT_CLASS(Base, CNkObject)
NK_IMPLEMENT_CLASS(Derived, Base)
}  // namespace

TEST(Objects, KindTestsWalkTheDescriptorChain) {
  auto* d = new Derived;
  EXPECT_TRUE(d->IsKindOf(&CNkObject::m_class));
  EXPECT_TRUE(d->IsKindOf(&Base::m_class));
  EXPECT_EQ(nk_cast<Derived>(static_cast<CNkObject*>(d)), d);
  auto* b = new Base;
  EXPECT_EQ(nk_cast<Derived>(static_cast<CNkObject*>(b)), nullptr);
  EXPECT_EQ(std::u16string(Derived::m_class.GetName()), u"Derived");
  d->Release();
  b->Release();
}

TEST(Objects, CloseHandleIgnoresNullAndAllOnes) {
  nkCloseHandle(uint64_t{0});
  nkCloseHandle(~uint64_t{0});
  nkFreeMem(nullptr);
  EXPECT_EQ(nkGetErrorW(0), nullptr);
  EXPECT_EQ(nkGetErrorCode(0), -1);
}
