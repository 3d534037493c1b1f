// The JSON document of one project and app: root + "prjData/" + app + ".json" (".json" without
// an app), {"namedObjs":{key:object}, "noNameObjs":[object with "objId"]} plus any other members,
// which every operation keeps. Read whole and saved atomically.
#pragma once
#include <string>

#include "answers/Answers.h"
#include "nkfcu/NkJson.h"

namespace nkworkspace {

std::u16string PrjDocumentPath(const std::u16string& root, const char* app);
// Reads the document. A missing file is a failure with code 2 (the reader's); *missing tells it
// apart from a document that exists but cannot be read or parsed.
MaybeFailure ReadPrjDocument(const std::u16string& path, CMyJsonObj& doc, bool* missing);
MaybeFailure SavePrjDocument(const std::u16string& path, const CMyJsonObj& doc);
// A request text: any JSON object, else error 6 "加载json对象数据失败: " + the parser's reason.
MaybeFailure ParsePrjRequest(const char* utf8, CMyJsonObj& request);

}  // namespace nkworkspace
