// Collections: counted references of objects, and strings.
#pragma once
#include <vector>

#include "nkfcu/NkObject.h"
#include "nkfcu/NkString.h"

class NKFCU_API CNkStringCollection : public CNkObject {
  NK_DECLARE_CLASS(CNkStringCollection)
 public:
  int Count() const { return static_cast<int>(m_items.size()); }
  const CNkString& Item(int i) const;  // out of range: empty
  void Add(const CNkString& s) { m_items.push_back(s); }
  void RemoveAt(int i);
  void Clear() { m_items.clear(); }
  int Find(const NkWChar* s, bool noCase = false) const;  // -1

 private:
  std::vector<CNkString> m_items;
};

class NKFCU_API CNkCollection : public CNkObject {  // counted references
  NK_DECLARE_CLASS(CNkCollection)
 public:
  int Count() const { return static_cast<int>(m_items.size()); }
  CNkObject* Item(int i) const;  // borrowed, no AddRef; NULL out of range
  void Add(CNkObject* o);        // AddRef
  void RemoveAt(int i);          // Release
  void Clear();

 protected:
  ~CNkCollection() override;

 private:
  std::vector<CNkObject*> m_items;
};
