// The answer of a query by attribute without an owner class: the class's own objects, or the
// objects that referring classes lead to.
#include "collect/Collect.h"
#include "nkfcu/NkJson.h"

namespace nkquery {
namespace {
// What the referring classes lead to, once the class's own objects gave no collection.
void CollectReferring(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                      int32_t& remaining, Json& answer) {
  // Answers a query by attribute, turning to the referring classes when the class's own rows fail
  // without an error code. A class with an ObjRefClassId skips its own rows and goes straight to
  // CollectOwnedObjects. WriteQueryResult builds a tree, while QueryResultAnswer writes the
  // class's own objects as text around a small head tree. Both clear the class's error first,
  // because ResultError reads it at the end.
  if (geoClass->GetErrorCode() != 0) return;
  for (int32_t referring : geoClass->GetClassIdsOfModelRefThis()) {
    // The result is not needed: each class adds to the same answer and budget, and one that fails
    // does not stop the next.
    CollectOwnedObjects(call, geoClass, referring, filter, remaining, answer);
  }
}

Json ResultError(const CNkGeoClass* geoClass, int32_t maxItems, int32_t remaining) {
  // A lowered budget means that something was collected, and that counts as success even if a
  // later class left an error. With maxItems 100 and 3 objects, remaining is 97 and the code is 0;
  // at 100 the class's own error is given, or code 8 if it has none.
  if (remaining != maxItems) return ErrorCodeZero();
  Json error = Json::object();
  if (geoClass->GetErrorCode() != 0) {
    error["ErrorCode"] = geoClass->GetErrorCode();
    error["DisplayText"] = U8(geoClass->GetErrorMsg());
  } else {
    error["ErrorCode"] = 8;
    error["DisplayText"] = "数据为空";
  }
  return error;
}
}  // namespace

Json WriteQueryResult(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                      int32_t maxItems) {
  Json answer = Json::object();
  int32_t remaining = maxItems;
  geoClass->ClearError();
  if (geoClass->ObjRefClassId() == -1) {
    if (!CollectGeoObjects(call, geoClass, filter, remaining, answer, -1, false, false)) {
      CollectReferring(call, geoClass, filter, remaining, answer);
    }
  } else {
    CollectOwnedObjects(call, geoClass, geoClass->ObjRefClassId(), filter, remaining, answer);
  }
  answer["Error"] = ResultError(geoClass, maxItems, remaining);
  return answer;
}

char* QueryResultAnswer(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                        int32_t maxItems, uint32_t* outLen) {
  if (geoClass->ObjRefClassId() != -1) {
    return WriteAnswer(WriteQueryResult(call, geoClass, filter, maxItems), outLen);
  }
  geoClass->ClearError();
  int32_t remaining = maxItems;
  Json head = Json::object();
  // CollectGeoObjectItems writes items only, so the field list is put into the head here.
  WriteFieldsJson(true, call.FieldsOf(geoClass->ClassId()), head);
  std::string items;
  if (!CollectGeoObjectItems(call, geoClass, filter, remaining, items, -1, false, false)) {
    CollectReferring(call, geoClass, filter, remaining, head);
    head["Error"] = ResultError(geoClass, maxItems, remaining);
    return WriteAnswer(std::move(head), outLen);
  }
  std::string text;
  // The extra 1024 is only room set aside for the head and the error; a longer text still grows.
  text.reserve(items.size() + 1024);
  NkWriteJson(head, text);
  text.pop_back();  // the closing brace: the members go on
  if (!items.empty()) {
    // An empty head leaves just "{", size 1, and no comma is due; with "fields" in it the text is
    // longer and needs one. The same test before "Error" also covers an "objs" written here.
    text.append(text.size() > 1 ? ",\"objs\":[" : "\"objs\":[");
    text.append(items);
    text.push_back(']');
  }
  text.append(text.size() > 1 ? ",\"Error\":" : "\"Error\":");
  NkWriteJson(ResultError(geoClass, maxItems, remaining), text);
  text.push_back('}');
  return TextAnswer(text, outLen);
}
}  // namespace nkquery
