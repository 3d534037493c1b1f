// Error handles (a CNkObject carrying a code and a text, passed as a 64-bit value) and the error
// JSON {"Error":{"ErrorCode":n,"DisplayText":"text"}}, "DisplayText" left out when empty.
// Errors made from an object happen only on failure paths, so a code 0 there becomes 1 and an
// error with neither text nor code says "未知错误".
#include "nkfcu/NkErrorUtils.h"

#include <new>

#include "json_text.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"

namespace {

constexpr char16_t kUnknownError[] = u"未知错误";

struct ErrorParts {
  int code;
  std::u16string text;
};

std::u16string_view View(const NkWChar* s) {
  return s ? std::u16string_view(s) : u"";
}

ErrorParts FromObject(const CNkObject* obj, const NkWChar* text) {
  ErrorParts e{obj ? obj->GetErrorCode() : 0, std::u16string(View(text))};
  if (obj) e.text += obj->GetErrorMsg();
  if (e.code == 0) {
    e.code = 1;
    if (e.text.empty()) e.text = kUnknownError;
  }
  return e;
}

// A handle that is 0 or no live object reads as an unknown error.
ErrorParts FromHandle(NkErrorHandle h, const NkWChar* text) {
  const CNkObject* obj = NkFromHandle(h);
  if (!obj) return FromObject(nullptr, text);
  return {obj->GetErrorCode(), std::u16string(View(text)) + obj->GetErrorMsg()};
}

nlohmann::ordered_json ErrorTree(int code, std::string_view u8text) {
  nlohmann::ordered_json error = nlohmann::ordered_json::object();
  error["ErrorCode"] = code;
  if (!u8text.empty()) error["DisplayText"] = std::string(u8text);
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["Error"] = std::move(error);
  return doc;
}

char* ErrorJson(int code, std::string_view u8text) {
  return nkjson::WriteJsonAnswer(ErrorTree(code, u8text));
}

// The char* answers are NULL only when memory runs out.
template <class F>
char* NullOnNoMemory(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

CNkObject* NkFromHandle(NkErrorHandle h) {
  void* p = reinterpret_cast<void*>(h);
  return NkIsLiveObject(p) ? static_cast<CNkObject*>(p) : nullptr;
}

NkErrorHandle NkErrorUtils::CreateError(int code, const NkWChar* text) {
  auto* o = new CNkObject;
  o->SetError(code, text);
  return NkToHandle(o);
}

NkErrorHandle NkErrorUtils::CreateError(int code, const char* u8text) {
  std::u16string text = u8text ? NkStringUtils::FromUtf8(u8text) : std::u16string();
  return CreateError(code, text.c_str());
}

NkErrorHandle NkErrorUtils::CreateErrorFromObj(const CNkObject* obj, const NkWChar* text) {
  ErrorParts e = FromObject(obj, text);
  return CreateError(e.code, e.text.c_str());
}

char* NkErrorUtils::CreateErrorUTF8Json(int code, const NkWChar* text) {
  return NullOnNoMemory([&] { return ErrorJson(code, NkStringUtils::ToUtf8(View(text))); });
}

char* NkErrorUtils::CreateErrorUTF8Json(int code, const char* u8text) {
  return NullOnNoMemory([&] { return ErrorJson(code, u8text ? u8text : ""); });
}

char* NkErrorUtils::CreateErrorUTF8JsonByObj(const CNkObject* obj, const NkWChar* text) {
  return NullOnNoMemory([&] {
    ErrorParts e = FromObject(obj, text);
    return ErrorJson(e.code, NkStringUtils::ToUtf8(e.text));
  });
}

char* NkErrorUtils::CreateErrorUTF8JsonByHandle(NkErrorHandle h) {
  return NullOnNoMemory([&] {
    ErrorParts e = FromHandle(h, nullptr);
    return ErrorJson(e.code, NkStringUtils::ToUtf8(e.text));
  });
}

CMyJsonObj* NkErrorUtils::CreateErrorJson(NkErrorHandle h, const NkWChar* text) {
  ErrorParts e = FromHandle(h, text);
  auto* obj = new CMyJsonObj();
  obj->Adopt(ErrorTree(e.code, NkStringUtils::ToUtf8(e.text)));
  return obj;
}

void NkErrorUtils::StoreError(NkErrorHandle* out, NkErrorHandle h) {
  if (!out) {
    nkCloseHandle(h);
    return;
  }
  if (*out != h) nkCloseHandle(*out);  // storing the same handle again must not close it
  *out = h;
}

void NkErrorUtils::CloseError(NkErrorHandle h) {
  nkCloseHandle(h);
}

CNkErrorHandle::~CNkErrorHandle() {
  nkCloseHandle(m_h);
}

NkErrorHandle* CNkErrorHandle::Out() {
  nkCloseHandle(m_h);
  m_h = 0;
  return &m_h;
}
