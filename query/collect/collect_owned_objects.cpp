// Objects found through another class: the rows of a referring class name their model
// (REFMODELNAME) or own them (OWNER "<type>.<name>"). Names go into the inner queries as bound
// values, so a name with a quote still finds its objects and cannot change the query.
#include "aliases/FieldAliases.h"
#include "collect/Collect.h"
#include "collect/WhereKept.h"

namespace nkquery {
namespace {
// Walks the rows of a referring class and queries the other class for the objects each row leads
// to. ReferringRowFilter builds the inner query for one row, and CollectOwnedObjects runs it
// inside the loop of the outer cursor. An item takes its id, name, extent and tile from the object
// found, but its field values from the referring row. Errors of the referring class are copied to
// the queried class, since the answer is built from that one's error.
constexpr int kRefRoom = 256;
}  // namespace

CNkQueryFilter ReferringRowFilter(const CNkDataClass* referring, const CNkGeoRow* row) {
  NkWChar refClass[kRefRoom] = {0}, refName[kRefRoom] = {0};
  // A row that names a model is matched by NAME; only a row without such a reference is matched as
  // an owner. For type "T" and row "R7" the bound key is "T.R7".
  if (row->GetRefModel(refClass, refName)) {
    CNkQueryFilter inner(u"NAME = ?");
    inner.Bindings().Text(refName);
    return inner;
  }
  CNkQueryFilter inner(u"OWNER = ?");
  const CNkString owner =
      CNkString(referring->ClassType()) + u"." + CNkString(row->GetName()).str();
  inner.Bindings().Text(owner.c_str());
  return inner;
}

bool CollectOwnedObjects(CollectCall& call, CNkGeoClass* queried, int32_t referringClassId,
                         CNkQueryFilter& filter, int32_t& remaining, Json& answer) {
  CNkRef<CNkGeoClass> referring(call.dataset()->OpenGeoClassById(referringClassId, true));
  if (!referring) return false;
  const CNkFieldCollection* fields = call.FieldsOf(referringClassId);
  if (fields == nullptr) return false;
  CNkRef<CNkCursor> cursor;
  {
    WhereKept kept(filter);
    ReplaceFieldAliases(fields, filter);
    cursor = CNkRef<CNkCursor>(referring->QueryRows(&filter, true));
  }
  if (!cursor) {
    if (referring->GetErrorCode() != 0) {
      queried->SetError(referring->GetErrorCode(), referring->GetErrorMsg());
    }
    return false;
  }
  Json items = Json::array();
  // Starts from a copy of the objects already in the answer, so the results of several referring
  // classes add up. The answer's own list stays as it is until the end, and a failure on the way
  // adds nothing to it.
  if (const auto at = answer.find("objs"); at != answer.end() && at->is_array()) items = *at;
  const size_t before = items.size();
  int32_t left = remaining;
  bool full = false;
  while (!full) {
    CNkRef<CNkRow> taken(cursor->NextRow());
    if (!taken) break;
    auto* refRow = nk_cast<CNkGeoRow>(taken.get());
    if (refRow == nullptr) continue;
    CNkQueryFilter inner = ReferringRowFilter(referring.get(), refRow);
    CNkRef<CNkCursor> found(queried->QueryRows(&inner, true));
    // A failed inner query costs only this referring row.
    if (!found) continue;
    while (CNkRef<CNkRow> t{found->NextRow()}) {
      auto* row = nk_cast<CNkGeoRow>(t.get());
      if (row == nullptr) continue;
      ObjectExtent extent;
      if (ExtentOfRow(call, queried, row, extent) != RowExtent::kMerged) continue;
      Json item = NewObjectItem();
      item["objId"] = row->GetObjId();
      if (row->GetName() != nullptr) item["name"] = U8(row->GetName());
      item["extent"] = extent.ToJson();
      WriteRowFieldsJson(refRow, fields, referringClassId, item);
      item["tileId"] = row->GetTileId();
      items.push_back(std::move(item));
      // The budget counts found objects across all referring rows, so full carries the stop from
      // the inner loop to the outer one.
      if (--left <= 0) {
        full = true;
        break;
      }
    }
  }
  if (CursorFailed(cursor.get(), referring.get())) {
    queried->SetError(referring->GetErrorCode(), referring->GetErrorMsg());
    return false;
  }
  if (items.size() > before) answer["objs"] = std::move(items);
  remaining = left;
  return true;
}
}  // namespace nkquery
