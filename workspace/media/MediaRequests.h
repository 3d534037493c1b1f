// What the picture and file collections share: their batch requests ({"keys":[...]} and
// {"objIds":[...]}), id and name texts, and the bytes that getters hand out.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "answers/Answers.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {

// A request text that is a JSON object with an array under member: error 6
// "加载参数json对象数据失败: " + the parser's reason, or error 6 member + "参数错误".
MaybeFailure ParseMediaRequest(const char* utf8, const char* member, Json& array);
// The ids of an "objIds" array: numbers truncated toward zero; other elements name no id.
std::vector<int> IdsOfArray(const Json& array);
// "%d".
std::u16string IdText(int id);
// Names compared as the store's folders compare them: ASCII letters in any case.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
bool EndsWithNoCase(std::u16string_view text, std::u16string_view end);
// Hands the bytes of a getter to the host.
void HandOut(nkos::Buffer& bytes, char** outData, uint32_t* outLen);

}  // namespace nkworkspace
