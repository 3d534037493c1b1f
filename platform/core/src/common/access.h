// The core's way into the private parts of its public classes (they name nkcore::Access a friend):
// construction through protected constructors and the state each object keeps.
#pragma once
#include <optional>
#include <utility>

#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkcore/datasources.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"

namespace nkcore {

// Lets the core's own code build objects whose constructors are protected and reach the state they
// keep private. The small accessors return the stored pointer as it is, with no null check and no
// reference added, so the object passed in must not be null and the caller has nothing to release.
// The setters fill members that the public classes only let others read. AdoptSetTable ties a set
// of tilesets and one of its tables together in both directions, with only one of the two
// directions counted.
struct Access {
  template <class T, class... A>
  static T* New(A&&... a) {
    return new T(std::forward<A>(a)...);
  }
  static ConnState* Conn(const CNkDBDataSource* d) { return d->m_state; }
  static TableState* Table(const CNkTable* t) { return t->m_table; }
  static RowState* Row(const CNkRow* r) { return r->m_row; }
  static CursorState* Cursor(const CNkCursor* c) { return c->m_state; }
  static BlobState* Blob(const CNkBlob* b) { return b->m_state; }
  static DatasetState* Dataset(const CNkDataset* d) { return d->m_state; }
  static ThreadConnState* Thread(const CNkThreadDBDataSource* t) { return t->m_state; }
  template <class T>
  static auto& Impl(T* o) {
    return *o->m_impl;
  }
  // Returns the member itself by reference, so it can be tested or replaced; Impl above
  // dereferences it and needs it set already.
  template <class T>
  static auto& ImplPtr(T* o) {
    return o->m_impl;
  }
  static void SetSystem(CNkField* f, bool system) { f->m_system = system; }
  struct ClassRow {
    int32_t id = 0;
    CNkString type;
    std::optional<CNkString> typeName;
    std::optional<uint32_t> setId;
    int32_t owner = -1, objRef = -1, modelRef = -1;
  };
  static void SetClass(CNkDataClass* c, const ClassRow& r) {
    c->m_classId = r.id;
    c->m_type = r.type;
    c->m_typeName = r.typeName;
    c->m_setId = r.setId;
    c->m_owner = r.owner;
    c->m_objRef = r.objRef;
    c->m_modelRef = r.modelRef;
  }
  // A set opened again for a table of it takes that table as its own.
  static void AdoptSetTable(CNkSetOfTileset* s, CNkTilesetTable* t) {
    // The first table offered wins and the set takes a counted reference to it. The way back,
    // m_set, is a plain pointer, because two counted references would keep both objects alive for
    // ever.
    if (s->m_tilesetTable == nullptr) {
      t->AddRef();
      s->m_tilesetTable = t;
    }
    // True for a table adopted just now and for one the set already held; a second table object
    // for the same set is left unlinked.
    if (s->m_tilesetTable == t) t->m_set = s;
  }
  static void AdoptSetTable(CNkSetOfTileset* s, CNkGeoBlockTable* t) {
    if (s->m_blockTable == nullptr) {
      t->AddRef();
      s->m_blockTable = t;
    }
    if (s->m_blockTable == t) t->m_set = s;
  }
  static void SetProvider(CNkDBConnectionInfo* i, const NkWChar* p) {
    i->m_provider = CNkString(p);
  }
  static std::optional<uint32_t> ClassSet(const CNkDataClass* c) { return c->m_setId; }
};

}  // namespace nkcore
