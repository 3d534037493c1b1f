// Setters of one member of a JSON answer by path key ("Error\ErrorCode"): each makes a new value
// and hands it to CMyJsonObj::SetItem, which takes it. The two flags go to SetItem as given.
#pragma once
#include "nkfcu/NkJson.h"

bool SetJsonInt(CMyJsonObj* obj, const NkWChar* key, int value, bool flag1, bool flag2);
// The array copies the `count` items; the caller keeps them.
bool SetJsonArray(CMyJsonObj* obj, const NkWChar* key, CMyJsonValue* const* items, int count,
                  bool flag1, bool flag2);
// A NULL text sets null.
bool SetJsonString(CMyJsonObj* obj, const NkWChar* key, const NkWChar* text, bool flag1,
                   bool flag2);
