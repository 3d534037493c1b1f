// A failure as the answers carry it (code and DisplayText), how one is taken from a library
// object, and the UTF-8 JSON texts handed to the host.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "nkfcu/NkObject.h"
#include "nkfcu/NkString.h"

namespace nkquery {
using Json = nlohmann::ordered_json;

struct Failure {
  int code = 0;
  CNkString text;
};

// The object's own code and text. A failed object without a code gives 1 (and "未知错误" when it
// has no text either), so no failure is ever answered as code 0.
Failure FailureOf(const CNkObject* failed);
inline Failure Fail(int code, const NkWChar* text) {
  return {code, CNkString(text)};
}

// {"Error":{"ErrorCode":code[,"DisplayText":text]}} for nkFreeMem; *outLen (when given) receives
// the length plus 1.
char* ErrorAnswer(const Failure& failure, uint32_t* outLen);
// The compact UTF-8 text of the tree for nkFreeMem, with *outLen as above.
char* WriteAnswer(Json&& tree, uint32_t* outLen);
// A text written without a tree, handed over the same way.
char* TextAnswer(const std::string& text, uint32_t* outLen);
// {"ErrorCode":0}
Json ErrorCodeZero();
// UTF-8 of a UTF-16 text; NULL is JSON null.
Json TextOrNull(const NkWChar* text);
std::string U8(const NkWChar* text);
}  // namespace nkquery
