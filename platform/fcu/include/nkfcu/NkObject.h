// The reference-counted base object with its error status and class descriptors.
#pragma once
#include <atomic>

#include "nkfcu/NkTypes.h"

struct NKFCU_API CNkObjClass {  // constant-initialised: nothing to register
  constexpr CNkObjClass(const NkWChar* name, const CNkObjClass* base) : m_name(name), m_base(base) {}
  const NkWChar* GetName() const { return m_name; }
  const CNkObjClass* GetBase() const { return m_base; }
  bool IsDerivedFrom(const CNkObjClass* other) const;  // walks the base chain; true for itself
  const NkWChar* m_name;
  const CNkObjClass* m_base;
};

// Best-effort test that p points at a live CNkObject (non-NULL, not all-ones, aligned, marked).
NKFCU_API bool NkIsLiveObject(const void* p);

class NKFCU_API CNkObject {
 public:
  static const CNkObjClass m_class;  // {u"CNkObject", nullptr}
  CNkObject();                       // count 1, no error
  CNkObject(const CNkObject&) = delete;
  CNkObject& operator=(const CNkObject&) = delete;
  virtual const CNkObjClass* GetThisClass() const;
  bool IsKindOf(const CNkObjClass* cls) const;
  int32_t AddRef();           // new count
  virtual int32_t Release();  // new count; deletes at 0
  int32_t GetRefCount() const;
  int GetErrorCode() const;          // 0 when none
  const NkWChar* GetErrorMsg() const;  // never NULL; u"" when none
  void SetError(int code, const NkWChar* msg);
  void SetErrorMsg(const NkWChar* msg);  // keeps the code
  void ClearError();

 protected:
  virtual ~CNkObject();  // only Release deletes

 private:
  friend bool NkIsLiveObject(const void* p);
  struct ErrorBlock;
  std::atomic<int32_t> m_refs{1};
  uint32_t m_liveMark;
  ErrorBlock* m_error = nullptr;
};

template <class T>
T* nk_cast(CNkObject* o) {
  return o && o->IsKindOf(&T::m_class) ? static_cast<T*>(o) : nullptr;
}
template <class T>
const T* nk_cast(const CNkObject* o) {
  return o && o->IsKindOf(&T::m_class) ? static_cast<const T*>(o) : nullptr;
}

// Number of live objects; counts only in builds with NKFCU_TRACK_OBJECTS (else -1).
NKFCU_API int64_t NkLiveObjectCount();

#define NK_DECLARE_CLASS(Cls)                \
 public:                                     \
  static const CNkObjClass m_class;          \
  const CNkObjClass* GetThisClass() const override { return &m_class; }

#define NK_IMPLEMENT_CLASS(Cls, Base) \
  constinit const CNkObjClass Cls::m_class{u"" #Cls, &Base::m_class};
