// The object collectors of the queries: run a filter on a geo class, find each object's extent
// (its stored extent, else the model walk) and write one item per object into "objs".
//
// Everything a collection shares lives in one CollectCall per export call: the field lists per
// class id of that call's dataset (loaded from its own registry when first asked for, so no call
// sees another database's or another request's fields) and the block positions of the model walk.
// The remaining count is the caller's: a collector decrements it per item and stops at 0 or less,
// so a collection that finds an object gives at least one item; the count is written back only
// when the collection keeps its items.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Failure.h"
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkfcu/NkRef.h"
#include "walk/ModelWalk.h"

namespace nkquery {
class CollectCall {
 public:
  explicit CollectCall(CNkDataset* dataset) : m_dataset(dataset) {}
  // The registry fields of the class (NULL when it has none), read once per call.
  CNkFieldCollection* FieldsOf(int32_t geoClassId);
  // Entries made by the alias resolution of a search: the class with the given list.
  void Enter(int32_t geoClassId, CNkRef<CNkFieldCollection> fields);
  std::vector<int32_t> ClassIds() const;  // ascending
  CNkDataset* dataset() const { return m_dataset; }
  BlockPositionCache& blocks() { return m_blocks; }

 private:
  CNkDataset* m_dataset;  // borrowed from the export
  std::map<int32_t, CNkRef<CNkFieldCollection>> m_fields;
  BlockPositionCache m_blocks;
};

// An empty object item with room for every member: members added to a full object move the
// earlier ones by copy (their keys are const), nested values included.
Json NewObjectItem();

// A cursor that stopped on an error (time budget, value length) hands it to the class, where the
// answers look for it; true when it did.
bool CursorFailed(const CNkCursor* cursor, CNkGeoClass* geoClass);

// How a row's extent came out.
enum class RowExtent { kMerged, kNothingMerged, kNoSource };
// The stored extent (corners merged as points), else the walk of the simplified model, else of
// the model.
RowExtent ExtentOfRow(CollectCall& call, CNkGeoClass* geoClass, CNkGeoRow* row,
                      ObjectExtent& extent);

// "fields": [{"field","alias","group"?,"type","len"?}] when write is set and the list has fields.
void WriteFieldsJson(bool write, const CNkFieldCollection* fields, Json& answer);
// "fields": {alias: value} of the row when the list is given.
void WriteRowFieldsJson(const CNkGeoRow* row, const CNkFieldCollection* fields, int32_t geoClassId,
                        Json& item);

// Object items {"datasource"?,"geoClassId"?,"objId","name"?,"TypeName"?,"extent"?,"fields"?,
// "tileId"}; dataSourceIndex -1 outside the search. False when the class has no fields (and
// fields are wanted), its query fails, or a row is no object or has neither extent nor model.
bool CollectGeoObjects(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                       int32_t& remaining, Json& answer, int dataSourceIndex, bool noFields,
                       bool noExtent);
// The items of CollectGeoObjects written straight as JSON text, comma-separated, appended to
// items ("fields" of the answer is the caller's); nothing is appended when it answers false.
bool CollectGeoObjectItems(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                           int32_t& remaining, std::string& items, int dataSourceIndex,
                           bool noFields, bool noExtent);
// The items of an object list written as JSON text, comma-separated, appended to items:
// {"objId","name","TypeName"?,"extent","tileId"} ("name" last for a row without a NAME). Named,
// "name" is the text of the one field of the class's list, and an object whose value is no text
// is left out yet counts against remaining; else it is "". listed receives the items written;
// nothing is appended when it answers false.
bool CollectListItems(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter, bool named,
                      int32_t& remaining, std::string& items, size_t& listed);
// {"objId","name"?,"extent"} per object with an extent, no limit; "Error":{"ErrorCode":0}. False
// with "Error" 8 "数据为空" when the query fails.
bool CollectObjectsExtent(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                          Json& answer);
// The filter of the objects one referring row leads to: its model by NAME (REFMODELNAME), else
// the objects it owns by OWNER "<type>.<name>"; names are bound, never spliced.
CNkQueryFilter ReferringRowFilter(const CNkDataClass* referring, const CNkGeoRow* row);
// The objects of the queried class that the rows of the referring class name as their model
// (REFMODELNAME) or own (OWNER "<type>.<name>"): {"objId","name"?,"extent","fields","tileId"},
// "fields" from the referring row. False when that class cannot be opened, has no fields or its
// query fails.
bool CollectOwnedObjects(CollectCall& call, CNkGeoClass* queried, int32_t referringClassId,
                         CNkQueryFilter& filter, int32_t& remaining, Json& answer);
// The owners that match, each with the extent of its components' models and their (tile id,
// object id) pairs in "modelIds". Empty with failure.code 0 when the owner query fails without
// an error of the owner class; empty with that error otherwise.
std::optional<Json> CollectObjectsWithModels(CollectCall& call, CNkGeoClass* owner,
                                             CNkQueryFilter& filter, CNkGeoClass* component,
                                             int32_t& remaining, int dataSourceIndex, bool noFields,
                                             bool noExtent, Failure& failure);
// The answer of a query by attribute without an owner class: "fields", "objs" and "Error" (0
// when an item was found, else the class's own error, else 8 "数据为空").
Json WriteQueryResult(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                      int32_t maxItems);
// The same answer as text for nkFreeMem (*outLen as WriteAnswer gives it), the class's own
// objects written straight into it.
char* QueryResultAnswer(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                        int32_t maxItems, uint32_t* outLen);
}  // namespace nkquery
