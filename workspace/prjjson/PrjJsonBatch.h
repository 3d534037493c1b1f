// The batch set: {"anonymous":[object, ...], "named":{key: object, ...}}, either member optional.
#pragma once
#include "answers/Answers.h"

namespace nkworkspace {

bool IsPrjJsonBatch(const Json& request);
// Applies the batch to the document in memory: anonymous objects with a numeric "objId" replace
// the stored one of that id, the others get new ids (appended to newIds in order); named objects
// are set under their literal keys. Non-objects are skipped. Error 5 for damaged collections,
// with the document unchanged.
MaybeFailure ApplyPrjJsonBatch(const Json& request, Json& doc, Json& newIds);

}  // namespace nkworkspace
