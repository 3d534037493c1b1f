// Setters of one member of a JSON answer, each through CMyJsonObj::SetItem.
#include "nkframe/JsonSetters.h"

namespace {
// The setters create the value before obj is tested, so with a null obj it has to be deleted here
// or it would leak. Otherwise it is handed to SetItem, whose answer is returned.
bool Set(CMyJsonObj* obj, const NkWChar* key, CMyJsonValue* value, bool flag1, bool flag2) {
  if (obj == nullptr) {
    delete value;
    return false;
  }
  return obj->SetItem(key, value, flag1, flag2);
}
}  // namespace

bool SetJsonInt(CMyJsonObj* obj, const NkWChar* key, int value, bool flag1, bool flag2) {
  return Set(obj, key, new CMyJsonValue(value), flag1, flag2);
}

bool SetJsonArray(CMyJsonObj* obj, const NkWChar* key, CMyJsonValue* const* items, int count,
                  bool flag1, bool flag2) {
  // A null list or a negative count still sets the member, with a count of 0.
  if (items == nullptr || count < 0) count = 0;
  return Set(obj, key, CMyJsonValue::NewArray(items, count), flag1, flag2);
}

bool SetJsonString(CMyJsonObj* obj, const NkWChar* key, const NkWChar* text, bool flag1,
                   bool flag2) {
  return Set(obj, key, new CMyJsonValue(text), flag1, flag2);
}
