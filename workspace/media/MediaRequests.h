// What the picture and file collections share: their batch requests ({"keys":[...]} and
// {"objIds":[...]}), the lock holding of one collection and the folder of a collection.
#pragma once
#include <string>
#include <vector>

#include "answers/Answers.h"
#include "store/StoreLock.h"

namespace nkworkspace {

// A request text that is a JSON object with an array under member: error 6
// "加载参数json对象数据失败: " + the parser's reason, or error 6 member + "参数错误".
MaybeFailure ParseMediaRequest(const char* utf8, const char* member, Json& array);
// The ids of an "objIds" array: numbers truncated toward zero; other elements name no id.
std::vector<int> IdsOfArray(const Json& array);
// "%d".
std::u16string IdText(int id);

}  // namespace nkworkspace
