// The connection pool: one database connection per (thread, database file), with the per-thread
// buffers of open sets of tilesets that keep tile requests cheap.
#pragma once
#include <cstdint>

#include "nkcore/process.h"
#include "nkfcu/NkObject.h"

class CNkDBDataSource;
class CNkSetOfTileset;
class CNkThreadDBDataSource;
namespace nkcore {
struct Access;
struct ThreadConnState;
}  // namespace nkcore

// Process singleton, not reference counted.
class NKCORE_API CConnectionPool {
 public:
  static CConnectionPool* CreateInstance(bool create);  // the pool (made when create is true)
  // The calling thread's connection for the data source (+1), or NULL with *error set to a new
  // error handle (error may be NULL: the error is then dropped). The name is ANSI.
  CNkThreadDBDataSource* GetConnection(const char* dataSource, uint64_t* error);
  int Count();  // all connections of all threads
  void Lock();  // recursive
  void Unlock();
  CNkThreadDBDataSource* Item(int index, bool addRef);  // creation order; NULL out of range
  int CloseIdle(uint32_t idleMs);  // closes the calling thread's connections idle that long

  CConnectionPool(const CConnectionPool&) = delete;
  CConnectionPool& operator=(const CConnectionPool&) = delete;

 private:
  friend struct nkcore::Access;
  CConnectionPool();
  ~CConnectionPool();
};

// A pooled connection. The pool holds two references (its list and the owner thread's slot), so
// GetRefCount() - 2 is the number of outside holders; when it falls back to 2 an open transaction
// is rolled back.
class NKCORE_API CNkThreadDBDataSource : public CNkObject {
  NK_DECLARE_CLASS(CNkThreadDBDataSource)
 public:
  CNkDBDataSource* DS() const;        // +1 (the caller releases it), never NULL
  const NkWChar* DataSource() const;  // the name as first asked
  uint32_t ThreadId() const;          // nkos::CurrentThreadId of the owner
  uint32_t LastUsedTime() const;      // nkos::GetTickCount of the last GetConnection or Active
  void Active();
  CNkSetOfTileset* FindSOTFromBuffer(uint32_t setId);        // +1 or NULL
  void Add2SOTBuffer(uint32_t setId, CNkSetOfTileset* set);  // the buffer holds one reference
  void Add2SOTBuffer(CNkSetOfTileset* set);                  // under set->GetId()
  bool FindSOTIdFromBuffer(int32_t geoClassId, uint32_t* setId);
  void Add2SOTIdBuffer(int32_t geoClassId, uint32_t setId);
  // ours: one object per key that the layers above keep with this pooled connection (it holds one
  // reference; NULL drops it). Unlike the data source's kept objects these may hold the data
  // source (an opened class): they are released before it when the connection closes.
  CNkObject* KeptObject(const char* key) const;  // borrowed, or NULL
  void KeepObject(const char* key, CNkObject* object);
  int32_t Release() override;

 protected:
  ~CNkThreadDBDataSource() override;

 private:
  friend struct nkcore::Access;
  explicit CNkThreadDBDataSource(nkcore::ThreadConnState* state);
  nkcore::ThreadConnState* m_state;
};
