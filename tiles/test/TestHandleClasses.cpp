// The classes of the handles that the host holds: each answers its own name from load on (the
// host may close or test a handle from a static initialiser of its own) and no handle passes for
// another kind.
#include <gtest/gtest.h>

#include <string>

#include "deletion/CNkDbObjIds.h"
#include "handles/SetOfTilesetHandles.h"
#include "handles/TilesetHandles.h"

namespace {
using nktiles::CSetOfTilesetList;
using nktiles::CSetOfTilesetObj;
using nktiles::CTilesetList;
using nktiles::CTilesetObj;

// Read by a dynamic initialiser of this file: had the descriptors been dynamically initialised
// too, this could run first and see an empty descriptor.
const std::u16string g_nameAtLoad = CTilesetObj::m_class.GetName();

TEST(HandleClasses, NamesAndBasesFromLoadOn) {
  EXPECT_EQ(g_nameAtLoad, u"CTilesetObj");
  const struct {
    const CNkObjClass* cls;
    const char16_t* name;
  } rows[] = {
      {&CSetOfTilesetObj::m_class, u"CSetOfTilesetObj"},
      {&CSetOfTilesetList::m_class, u"CSetOfTilesetList"},
      {&CTilesetObj::m_class, u"CTilesetObj"},
      {&CTilesetList::m_class, u"CTilesetList"},
      {&CNkDbObjIds::m_class, u"CNkDbObjIds"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)));
    EXPECT_EQ(std::u16string(r.cls->GetName()), r.name);
    EXPECT_EQ(r.cls->GetBase(), &CNkObject::m_class);
    for (const auto& other : rows) EXPECT_EQ(r.cls->IsDerivedFrom(other.cls), &r == &other);
  }
}

TEST(HandleClasses, AHandleAnswersOnlyItsOwnKind) {
  CNkObject* list = new CTilesetList;
  CNkObject* ids = CNkDbObjIds::CreateDbObjIds();
  EXPECT_EQ(list->GetThisClass(), &CTilesetList::m_class);
  EXPECT_EQ(nk_cast<CTilesetList>(list), list);
  EXPECT_EQ(nk_cast<CTilesetObj>(list), nullptr);
  EXPECT_EQ(nk_cast<CSetOfTilesetList>(list), nullptr);
  EXPECT_EQ(nk_cast<CNkDbObjIds>(ids), ids);
  EXPECT_EQ(nk_cast<CTilesetList>(ids), nullptr);
  EXPECT_TRUE(ids->IsKindOf(&CNkObject::m_class));
  list->Release();
  ids->Release();
}

}  // namespace
