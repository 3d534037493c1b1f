// Names inside the glTF collections: unique, never empty, fresh names from a counter, and the
// storage of the four named collections.
#include <algorithm>
#include <string>

#include "nkcore/gltf.h"

namespace {
// prefix + the decimal digits of n.
void Numbered(std::u16string& out, const NkWChar* prefix, uint64_t n) {
  char16_t digits[20];
  size_t k = 0;
  do {
    digits[k++] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n);
  out.assign(prefix);
  while (k > 0) out.push_back(digits[--k]);
}
}  // namespace

CglTFNamed::~CglTFNamed() = default;

void CglTFNamed::SetName(CNkString&& name) {
  if (m_owner) {
    m_owner->Rename(this, name.c_str());
  } else {
    m_name = std::move(name);
  }
}

void CglTFNamed::SetName(const NkWChar* name) {
  if (m_owner) {
    m_owner->Rename(this, name);
  } else {
    m_name = CNkString(name);
  }
}

CglTFCollectionBase::~CglTFCollectionBase() {
  for (auto& o : m_items) o->m_owner = nullptr;
}

CglTFNamed* CglTFCollectionBase::At(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return m_items[static_cast<size_t>(i)].get();
}

CglTFNamed* CglTFCollectionBase::Find(const NkWChar* name) const {
  if (!name || !*name) return nullptr;
  auto it = m_byName.find(std::u16string_view(name));
  return it == m_byName.end() ? nullptr : it->second;
}

int CglTFCollectionBase::IndexOf(const CglTFNamed* o) const {
  if (!o || o->m_owner != this) return -1;
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].get() == o) return static_cast<int>(i);
  return -1;
}

void CglTFCollectionBase::Claim(CglTFNamed* o, const NkWChar* wanted) {
  const std::u16string_view want = wanted ? std::u16string_view(wanted) : std::u16string_view();
  if (!want.empty() && m_byName.find(want) == m_byName.end()) {
    // Mostly the object's own name (AddObject): kept in place, the index views it.
    if (o->m_name.c_str() != wanted) o->m_name.str().assign(want);
    m_byName.emplace(std::u16string_view(o->m_name.str()), o);
    return;
  }
  // The counter only moves forward, so a name handed out once is not handed out again even
  // after its object left: callers that kept an old reference never meet a stranger under it.
  std::u16string name;
  for (;; ++m_counter) {
    Numbered(name, m_prefix, m_counter);
    if (m_byName.find(name) == m_byName.end()) break;
  }
  ++m_counter;
  o->m_name.str() = std::move(name);
  m_byName.emplace(std::u16string_view(o->m_name.str()), o);
}

const CNkString& CglTFCollectionBase::AddObject(std::unique_ptr<CglTFNamed> o) {
  static const CNkString kNone;
  if (!o) return kNone;
  CglTFNamed* p = o.get();
  Claim(p, p->m_name.c_str());
  p->m_owner = this;
  m_items.push_back(std::move(o));
  return p->m_name;
}

std::unique_ptr<CglTFNamed> CglTFCollectionBase::RemoveObject(CglTFNamed* o) {
  if (!o || o->m_owner != this) return nullptr;
  // Recently added objects are removed most often (merges move what they just made).
  for (size_t i = m_items.size(); i-- > 0;) {
    if (m_items[i].get() != o) continue;
    std::unique_ptr<CglTFNamed> out = std::move(m_items[i]);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    if (auto it = m_byName.find(std::u16string_view(o->m_name.str())); it != m_byName.end())
      m_byName.erase(it);
    o->m_owner = nullptr;
    return out;
  }
  return nullptr;
}

void CglTFCollectionBase::MoveObjectToEnd(CglTFNamed* o) {
  if (!o || o->m_owner != this) return;
  for (size_t i = m_items.size(); i-- > 0;) {
    if (m_items[i].get() != o) continue;
    std::rotate(m_items.begin() + static_cast<std::ptrdiff_t>(i),
                m_items.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_items.end());
    return;
  }
}

void CglTFCollectionBase::Rename(CglTFNamed* o, const NkWChar* name) {
  if (name && o->m_name.str() == name && *name) return;
  m_byName.erase(std::u16string_view(o->m_name.str()));
  Claim(o, name);
}
