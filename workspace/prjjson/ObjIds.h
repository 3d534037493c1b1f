// Ids of the anonymous objects of a project document ("noNameObjs"): an element's id is its
// numeric "objId" truncated toward zero and clamped to 32 bits. While the ids run from 0 without
// gaps, an element's index equals its id.
#pragma once
#include <optional>

#include "answers/Answers.h"

namespace nkworkspace {

// The number truncated toward zero and clamped to the int range (NaN reads 0); nullopt for a
// value that is no number.
std::optional<int> ObjIdOfNumber(const Json& value);
// The smallest id of 0 or more that no object element holds (one without a numeric "objId"
// holds 0; other elements are ignored).
int NextFreeObjId(const Json& array);
// The index of the first object element whose id is `id` (one without a numeric "objId" reads
// -1), or -1.
int FindObjId(const Json& array, int id);
// Inserts before index `id`; an index at or past the end, or below 0, appends.
void InsertAtObjId(Json& array, int id, Json element);

}  // namespace nkworkspace
