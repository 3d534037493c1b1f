// Values kept with a pooled connection (or its data source) between calls, by class id, each
// stamped with the data version of the file it was made at: a value serves only while the version
// is the one it was stamped with, and moves on only with a commit the caller knows all about.
// The holder keeps one map under a key; the connection may be carried to another thread (a
// handle), so the map has its own lock.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "nkfcu/NkObject.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
template <class Value>
class KeptByVersion : public CNkObject {
 public:
  static const CNkObjClass m_class;
  const CNkObjClass* GetThisClass() const override { return &m_class; }

  // The holder's map under key (borrowed); made when there is none and make is true, else NULL.
  template <class Holder>
  static KeptByVersion* Of(Holder* holder, const char* key, bool make) {
    auto* kept = nk_cast<KeptByVersion>(holder->KeptObject(key));
    if (kept != nullptr || !make) return kept;
    CNkRef<KeptByVersion> made(new KeptByVersion());
    holder->KeepObject(key, made.get());
    return made.get();
  }

  // read(value) under the lock when the value of id is stamped with version; false otherwise.
  template <class Read>
  bool Find(int32_t id, uint32_t version, Read&& read) const {
    std::lock_guard lock(m_mutex);
    const auto at = m_byId.find(id);
    if (at == m_byId.end() || at->second.version != version) return false;
    read(std::as_const(at->second.value));
    return true;
  }
  void Put(int32_t id, uint32_t version, Value value) {
    std::lock_guard lock(m_mutex);
    Entry& entry = m_byId[id];
    entry.value = std::move(value);
    entry.version = version;
  }
  // The value of id stamped with from is stamped with to; false when there is no such value.
  bool Move(int32_t id, uint32_t from, uint32_t to) {
    std::lock_guard lock(m_mutex);
    const auto at = m_byId.find(id);
    if (at == m_byId.end() || at->second.version != from) return false;
    at->second.version = to;
    return true;
  }

 private:
  struct Entry {
    Value value;
    uint32_t version = 0;
  };
  mutable std::mutex m_mutex;
  std::map<int32_t, Entry> m_byId;
};

// Each kind of value has a class of its own, so a key never hands out another kind's map.
template <class Value>
constinit const CNkObjClass KeptByVersion<Value>::m_class{u"KeptByVersion", &CNkObject::m_class};
}  // namespace nkquery
