// The JSON model on nlohmann::ordered_json: members keep insertion order.
// A CMyJsonObj / CMyJsonValue is owning (new, Clone, on the stack) or a view answered by a lookup;
// a view belongs to its root and is valid until the object or array that holds it changes.
// A "\" in a path key separates nested keys ("Error\ErrorCode").
#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "nkfcu/NkString.h"
#include "nkfcu/NkTypes.h"

class CMyJsonObj;
struct NkJsonViews;

class NKFCU_API CMyJsonValue {
 public:
  CMyJsonValue();  // null
  explicit CMyJsonValue(int v);
  explicit CMyJsonValue(int64_t v);
  explicit CMyJsonValue(uint32_t v);
  explicit CMyJsonValue(uint64_t v);
  explicit CMyJsonValue(double v);
  explicit CMyJsonValue(float v);
  explicit CMyJsonValue(bool v);
  explicit CMyJsonValue(const NkWChar* text);  // NULL = null
  CMyJsonValue(const char*) = delete;          // would silently become bool
  static CMyJsonValue* FromUTF8(std::string_view s);
  static CMyJsonValue* FromAnsi(const char* s);
  explicit CMyJsonValue(CMyJsonObj* obj);  // takes an owning obj: its content moves in, obj deleted
  static CMyJsonValue* NewArray(CMyJsonValue* const* items = nullptr, int count = 0);  // copies
  static CMyJsonValue* NewObject();
  ~CMyJsonValue();
  CMyJsonValue(const CMyJsonValue&) = delete;
  CMyJsonValue& operator=(const CMyJsonValue&) = delete;

  bool IsEmpty() const;
  bool IsNumber() const;
  bool IsInt() const;
  bool IsStr() const;
  bool IsBool() const;
  bool IsArr() const;
  bool IsObj() const;
  double ValueNumber() const;
  int ValueInt() const;
  bool ValueBool() const;
  CNkString ValueStr() const;
  int ValueArrLength() const;
  CMyJsonValue* ValueArrItem(int i);
  CMyJsonObj* ValueObj();
  bool AddToArr(CMyJsonValue* item);  // takes item; an array item is appended element by element
  bool PushArr(CMyJsonValue* item);   // takes item; appended as one element
  bool InsertArr(int index, CMyJsonValue* item);  // takes item; index >= length appends
  bool RemoveArr(int index);
  CMyJsonValue* Clone() const;
  CNkString CreateJson(bool compact = true) const;
  char* CreateUTF8Json(bool compact = true) const;  // malloc'd; nkFreeMem
  void AppendUTF8Json(std::string& out) const;
  nlohmann::ordered_json& Json();
  const nlohmann::ordered_json& Json() const;

 private:
  friend class CMyJsonObj;
  friend struct NkJsonViews;
  struct ViewTag {};
  CMyJsonValue(ViewTag, nlohmann::ordered_json* node, NkJsonViews* views);
  NkJsonViews* Views();  // the root's view store, made on first use
  nlohmann::ordered_json Take(CMyJsonValue* item) const;  // moves out and deletes; copies a view
  nlohmann::ordered_json* m_node;                         // the value (owned when m_owned)
  std::unique_ptr<NkJsonViews> m_views;                   // views made from this tree (roots only)
  NkJsonViews* m_rootViews;                               // the root's view store
  bool m_owned;
};

class NKFCU_API CMyJsonObj {
 public:
  CMyJsonObj();  // owning, {}
  CMyJsonObj(const CMyJsonObj&) = delete;
  CMyJsonObj& operator=(const CMyJsonObj&) = delete;
  ~CMyJsonObj();
  bool Load(const NkWChar* text);
  bool LoadUTF8(const char* text, size_t bytes = SIZE_MAX);
  const CNkString& GetErrMsg() const;
  CMyJsonValue* Value(const NkWChar* key);
  CMyJsonValue* Value(const char* u8key);
  CMyJsonValue* ValueEx(const NkWChar* key, bool literalKey = false);
  CMyJsonValue* ValueEx(const char* u8key, bool literalKey = false);
  bool SetItem(const NkWChar* key, CMyJsonValue* value, bool flag1 = false, bool flag2 = false);
  bool SetItem(const char* u8key, CMyJsonValue* value, bool flag1 = false, bool flag2 = false);
  bool AddItem(const NkWChar* key, CMyJsonValue* value = nullptr);  // literal key
  bool AddItem(const char* u8key, CMyJsonValue* value = nullptr);
  bool DelItem(const NkWChar* key);
  bool DelItem(const char* u8key);
  bool DelItemEx(const NkWChar* key, bool literalKey);
  int ValueCount() const;
  CMyJsonValue* Item(int i, CNkString* key = nullptr);
  CMyJsonObj* Clone() const;
  CNkString CreateJson(bool compact = true) const;
  char* CreateUTF8Json(bool compact = true) const;  // malloc'd; nkFreeMem
  bool SetInt(const NkWChar* key, int64_t v);
  bool SetInt(const char* u8key, int64_t v);
  bool SetDouble(const NkWChar* key, double v);
  bool SetDouble(const char* u8key, double v);
  bool SetFloat(const NkWChar* key, float v);
  bool SetFloat(const char* u8key, float v);
  bool SetBool(const NkWChar* key, bool v);
  bool SetBool(const char* u8key, bool v);
  bool SetString(const NkWChar* key, const NkWChar* s);
  bool SetString(const char* u8key, const NkWChar* s);
  bool SetString(const char* u8key, std::string_view u8value);
  bool SetNull(const NkWChar* key);
  bool SetNull(const char* u8key);
  bool AppendNew(const char* u8LiteralKey, CMyJsonValue* value);  // caller guarantees a new key
  void AppendUTF8Json(std::string& out) const;
  nlohmann::ordered_json& Json();
  const nlohmann::ordered_json& Json() const;
  bool Adopt(nlohmann::ordered_json&& tree);

 private:
  friend class CMyJsonValue;
  friend struct NkJsonViews;
  struct ViewTag {};
  CMyJsonObj(ViewTag, nlohmann::ordered_json* node, NkJsonViews* views);
  NkJsonViews* Views();
  static nlohmann::ordered_json Take(CMyJsonValue* value);
  nlohmann::ordered_json* m_node;
  std::unique_ptr<NkJsonViews> m_views;
  NkJsonViews* m_rootViews;
  CNkString m_errMsg;
  bool m_owned;
};

// Writes a value as compact JSON text (the layer's number and escape rules), appending to out.
NKFCU_API void NkWriteJson(const nlohmann::ordered_json& v, std::string& out);
// Room NkWriteJsonNumber needs.
inline constexpr size_t kNkJsonNumberMax = 32;
// Writes a double as NkWriteJson writes it into buf (at least kNkJsonNumberMax bytes, no NUL);
// returns the end. Bytes of that room past the end may be overwritten. For writers of many
// numbers that build no JSON tree.
NKFCU_API char* NkWriteJsonNumber(double d, char* buf);
// Appends UTF-8 text as a JSON string, quoted and escaped as NkWriteJson writes it.
NKFCU_API void NkWriteJsonString(std::string_view u8, std::string& out);
// Parses UTF-8 JSON text strictly; false with the reason in err ("line L, column C: ...").
NKFCU_API bool NkParseJson(std::string_view text, nlohmann::ordered_json& out, std::string& err);
