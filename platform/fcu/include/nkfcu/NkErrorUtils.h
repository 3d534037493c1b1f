// Error handles and the error JSON {"Error":{"ErrorCode":n,"DisplayText":"..."}}.
#pragma once
#include "nkfcu/NkObject.h"

class CMyJsonObj;

inline NkErrorHandle NkToHandle(CNkObject* o) { return reinterpret_cast<NkErrorHandle>(o); }
NKFCU_API CNkObject* NkFromHandle(NkErrorHandle h);  // NULL unless live

struct NKFCU_API NkErrorUtils {
  static NkErrorHandle CreateError(int code, const NkWChar* text);
  static NkErrorHandle CreateError(int code, const char* u8text);
  static NkErrorHandle CreateErrorFromObj(const CNkObject* obj, const NkWChar* text);
  static char* CreateErrorUTF8Json(int code, const NkWChar* text);
  static char* CreateErrorUTF8Json(int code, const char* u8text);
  static char* CreateErrorUTF8JsonByObj(const CNkObject* obj, const NkWChar* text);
  static char* CreateErrorUTF8JsonByHandle(NkErrorHandle h);
  static CMyJsonObj* CreateErrorJson(NkErrorHandle h, const NkWChar* text = nullptr);  // new
  // Closes a handle already in *out, then stores h; out NULL: closes h.
  static void StoreError(NkErrorHandle* out, NkErrorHandle h);
  static void CloseError(NkErrorHandle h);
};

// RAII owner of an error handle; Release() hands the value on (to the host).
class NKFCU_API CNkErrorHandle {
 public:
  explicit CNkErrorHandle(NkErrorHandle h = 0) : m_h(h) {}
  ~CNkErrorHandle();
  CNkErrorHandle(const CNkErrorHandle&) = delete;
  CNkErrorHandle& operator=(const CNkErrorHandle&) = delete;
  NkErrorHandle Get() const { return m_h; }
  NkErrorHandle Release() {
    NkErrorHandle h = m_h;
    m_h = 0;
    return h;
  }
  NkErrorHandle* Out();  // closes what it holds, answers the slot

 private:
  NkErrorHandle m_h;
};
