// Building JSON answers as trees and handing them out as UTF-8 text. Members keep the order in
// which they are added; keys taken from data (technique and field names) stay literal.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "nkfcu/NkString.h"

namespace nktiles {
using Json = nlohmann::ordered_json;

// The compact UTF-8 text of the tree (the foundation's writer), for nkFreeMem.
char* WriteJsonAnswer(Json&& tree);
// The compact UTF-8 text of the tree, as the answers write it.
std::string JsonText(const Json& tree);
// {"ErrorCode":0}
Json ErrorCodeZero();
// {"ErrorCode":code,"DisplayText":text}, the text left out when empty.
Json ErrorObject(int code, const CNkString& text);
// UTF-8 of a UTF-16 text; NULL reads as "".
std::string U8(const NkWChar* text);
}  // namespace nktiles
