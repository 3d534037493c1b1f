// CNkField (a column's description) and CNkFieldCollection (fields in order, counted).
#include "common/access.h"
#include "common/text.h"
#include "nkcore/table.h"

// Holds column descriptions and an ordered collection of them. Lookups go through Item, whose cast
// relies on fields being put in through Add.
NK_IMPLEMENT_CLASS(CNkField, CNkObject)
NK_IMPLEMENT_CLASS(CNkFieldCollection, CNkCollection)

CNkField::CNkField(const NkWChar* name, int type, int length, bool nullable)
    : m_name(name), m_type(type), m_length(length), m_nullable(nullable) {}
CNkField::~CNkField() = default;

void CNkField::SetGroup(const NkWChar* group) {
  // Null removes the group, which differs from setting an empty one.
  if (group == nullptr)
    m_group.reset();
  else
    m_group = CNkString(group);
}

CNkFieldCollection::CNkFieldCollection() = default;
CNkFieldCollection::~CNkFieldCollection() = default;

CNkField* CNkFieldCollection::Item(int i) const {
  return static_cast<CNkField*>(CNkCollection::Item(i));
}

void CNkFieldCollection::Add(CNkField* f) {
  if (f != nullptr) CNkCollection::Add(f);
}

int CNkFieldCollection::FindField(const NkWChar* name) const {
  if (name == nullptr) return -1;
  // A linear search that ignores case; the first match wins if names differ only in case.
  for (int i = 0; i < Count(); ++i)
    if (nkcore::EqualsNoCase(nkcore::View(Item(i)->GetName()), nkcore::View(name))) return i;
  return -1;
}
