// The batch form of the JSON set.
#include "prjjson/ObjIds.h"
#include "prjjson/PrjJsonBatch.h"
#include "prjjson/PrjJsonRules.h"

namespace nkworkspace {
namespace {

// Merges a batch into a document held in memory and leaves saving to the caller. Both collections
// are checked before the first change, which is why an error cannot leave half a batch behind.
// Anonymous objects are then added one by one, each seeing those before it, so two objects without
// an id get different ones.
void AddAnonymous(Json copy, Json& doc, Json& newIds) {
  const auto stored = doc.find("noNameObjs");
  if (stored == doc.end()) {
    copy["objId"] = 0;
    doc["noNameObjs"] = Json::array({std::move(copy)});
    newIds.push_back(0);
    return;
  }
  Json& array = *stored;
  const auto given = copy.find("objId");
  if (given != copy.end()) {
    if (const std::optional<int> id = ObjIdOfNumber(*given)) {
      // Erasing first lets the new object take the old place: with ids 0, 1, 2 and a given 1,
      // index 1 is erased and filled again.
      if (const int index = FindObjId(array, *id); index >= 0) array.erase(array.begin() + index);
      InsertAtObjId(array, *id, std::move(copy));
      return;
    }
  }
  const int id = NextFreeObjId(array);
  copy["objId"] = id;
  newIds.push_back(id);
  InsertAtObjId(array, id, std::move(copy));
}

}  // namespace

bool IsPrjJsonBatch(const Json& request) {
  return request.contains("anonymous") || request.contains("named");
}

MaybeFailure ApplyPrjJsonBatch(const Json& request, Json& doc, Json& newIds) {
  const auto anonymous = request.find("anonymous");
  const auto named = request.find("named");
  // A member of the wrong type is treated as absent, not as an error.
  const bool hasAnonymous = anonymous != request.end() && anonymous->is_array();
  const bool hasNamed = named != request.end() && named->is_object();
  if (hasAnonymous) {
    if (MaybeFailure bad = CheckNoNameObjs(doc)) return bad;
  }
  if (hasNamed) {
    if (MaybeFailure bad = CheckNamedObjs(doc)) return bad;
  }
  if (hasAnonymous) {
    for (const Json& element : *anonymous) {
      if (element.is_object()) AddAnonymous(element, doc, newIds);
    }
  }
  if (hasNamed) {
    for (const auto& [key, value] : named->items()) {
      // The key is a member name as it stands: a "\" in it names no nested member.
      if (!key.empty() && value.is_object()) doc["namedObjs"][key] = value;
    }
  }
  return std::nullopt;
}

}  // namespace nkworkspace
