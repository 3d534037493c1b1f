// The two collections: strings by value, objects by counted reference, both in insertion order.
#include "nkfcu/NkCollection.h"

NK_IMPLEMENT_CLASS(CNkStringCollection, CNkObject)
NK_IMPLEMENT_CLASS(CNkCollection, CNkObject)

const CNkString& CNkStringCollection::Item(int i) const {
  static const CNkString kEmpty;
  return i >= 0 && i < Count() ? m_items[static_cast<size_t>(i)] : kEmpty;
}

void CNkStringCollection::RemoveAt(int i) {
  if (i >= 0 && i < Count()) m_items.erase(m_items.begin() + i);
}

int CNkStringCollection::Find(const NkWChar* s, bool noCase) const {
  CNkString key(s);
  for (int i = 0; i < Count(); ++i) {
    const CNkString& item = m_items[static_cast<size_t>(i)];
    if (noCase ? item.CompareNoCase(key.c_str()) == 0 : item == key) return i;
  }
  return -1;
}

CNkCollection::~CNkCollection() {
  Clear();
}

CNkObject* CNkCollection::Item(int i) const {
  return i >= 0 && i < Count() ? m_items[static_cast<size_t>(i)] : nullptr;
}

void CNkCollection::Add(CNkObject* o) {
  if (!o) return;
  m_items.push_back(o);  // first, so a failed push_back leaves the count alone
  o->AddRef();
}

void CNkCollection::RemoveAt(int i) {
  if (i < 0 || i >= Count()) return;
  CNkObject* o = m_items[static_cast<size_t>(i)];
  m_items.erase(m_items.begin() + i);
  o->Release();
}

void CNkCollection::Clear() {
  std::vector<CNkObject*> items;
  items.swap(m_items);  // a Release that reaches back into this collection sees it empty
  for (CNkObject* o : items) o->Release();
}
