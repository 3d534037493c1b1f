// How the workspace answers: a failure as {code, text} inside, error JSON at the export; success
// answers as ordered JSON trees written in one pass.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>

#include "nkfcu/NkString.h"
#include "nkfcu/NkTypes.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nkworkspace {
using Json = nlohmann::ordered_json;

struct Failure {
  int code;
  CNkString text;
};
using MaybeFailure = std::optional<Failure>;  // nullopt: the step succeeded

// The code and text of an error handle, which is closed; code 1 "未知错误" for none.
Failure FailureOfHandle(NkErrorHandle h);
// {"Error":{"ErrorCode":code,"DisplayText":text}} for nkFreeMem.
char* ErrorAnswer(const Failure& failure);
char* ErrorAnswer(int code, const CNkString& text);
// The compact UTF-8 text of a tree, for nkFreeMem.
char* JsonAnswer(const Json& tree);
// {"ErrorCode":0} and {"Error":{"ErrorCode":0}}.
Json ErrorCodeZero();
char* SuccessAnswer();
// {"Error":{"ErrorCode":code,"DisplayText":text}} as a tree.
Json ErrorTree(int code, const CNkString& text);

}  // namespace nkworkspace
