// Owners that match a condition, each with the components (objects of another class whose OWNER
// names it) that carry models: their combined extent and their (tile id, object id) pairs.
#include "aliases/FieldAliases.h"
#include "collect/Collect.h"
#include "collect/WhereKept.h"

namespace nkquery {
namespace {
// An owner class whose first rows are unusable is not an owner class: stop looking after this
// many skipped rows without one used.
constexpr int kSkippedBeforeGivingUp = 10;
// At most 51 components per owner (102 numbers).
constexpr size_t kMaxModelIdNumbers = 100;

// Lists the owners that match a filter and gathers each one's components with a nested query on
// the component class. CollectObjectsWithModels drives the owner cursor, and ComponentsOf runs the
// inner query and returns the merged extent with the id pairs. An owner whose components give no
// pair is left out and takes nothing from remaining. A failed owner query or cursor comes back as
// nullopt with failure filled in and remaining unchanged.
struct Components {
  ObjectExtent extent;
  Json modelIds = Json::array();
};

Components ComponentsOf(CollectCall& call, CNkGeoClass* owner, const CNkGeoRow* ownerRow,
                        CNkGeoClass* component) {
  Components c;
  CNkQueryFilter inner(u"OWNER = ?");
  // The key is the class type, a dot and the row name: type "A" and row "B1" look for components
  // whose OWNER is "A.B1".
  const CNkString key = CNkString(owner->ClassType()) + u"." + CNkString(ownerRow->GetName()).str();
  inner.Bindings().Text(key.c_str());
  CNkRef<CNkCursor> cursor(component->QueryRows(&inner, true));
  // A component query without a cursor counts as no components, so the owner is left out and no
  // error is reported for it.
  if (!cursor) return c;
  while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr) continue;
    CNkRef<CNkGeoModel> model(row->GetModel(true));
    if (!model) model = CNkRef<CNkGeoModel>(row->GetModel(false));
    if (!model) continue;
    // The ids go in only when the walk merged something, as a pair with the tile id first. Readers
    // of modelIds rely on that order.
    if (WalkModelScene(component, model.get(), c.extent, call.blocks())) {
      c.modelIds.push_back(row->GetTileId());
      c.modelIds.push_back(row->GetObjId());
    }
    // Each component adds two numbers: after 50 there are 100 and the loop goes on, after 51 there
    // are 102 and it stops.
    if (c.modelIds.size() > kMaxModelIdNumbers) break;
  }
  return c;
}
}  // namespace

std::optional<Json> CollectObjectsWithModels(CollectCall& call, CNkGeoClass* owner,
                                             CNkQueryFilter& filter, CNkGeoClass* component,
                                             int32_t& remaining, int dataSourceIndex, bool noFields,
                                             bool noExtent, Failure& failure) {
  const CNkFieldCollection* fields = call.FieldsOf(owner->ClassId());
  CNkRef<CNkCursor> cursor;
  {
    WhereKept kept(filter);
    ReplaceFieldAliases(fields, filter);
    cursor = CNkRef<CNkCursor>(owner->QueryRows(&filter, true));
  }
  if (!cursor) {
    failure = Failure{owner->GetErrorCode(), CNkString(owner->GetErrorMsg())};
    return std::nullopt;
  }
  Json answer = Json::object();
  WriteFieldsJson(!noFields, fields, answer);
  Json items = Json::array();
  int32_t left = remaining;
  int skipped = 0, used = 0;
  // The 11th skipped row ends the search if no owner was usable before it. Once one was used,
  // skipped rows no longer matter.
  while (!(skipped > kSkippedBeforeGivingUp && used == 0)) {
    CNkRef<CNkRow> taken(cursor->NextRow());
    if (!taken) break;
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr || row->GetObjId() == -1 || row->GetName() == nullptr ||
        row->GetName()[0] == 0) {
      ++skipped;
      continue;
    }
    // Counted before the components are looked up, so an owner without models still shows that the
    // class is an owner class.
    ++used;
    Components c = ComponentsOf(call, owner, row, component);
    if (c.modelIds.empty()) continue;
    Json item = NewObjectItem();
    if (dataSourceIndex >= 0) {
      item["datasource"] = dataSourceIndex;
      // The class id is that of the components, to which modelIds belong, while objId, name and
      // fields describe the owner.
      item["geoClassId"] = component->ClassId();
    }
    item["objId"] = row->GetObjId();
    item["name"] = U8(row->GetName());
    if (component->ClassTypeName() != nullptr && owner->ClassTypeName() != nullptr) {
      item["TypeName"] = U8(owner->ClassTypeName());
    }
    if (!noExtent) item["extent"] = c.extent.ToJson();
    if (!noFields) WriteRowFieldsJson(row, fields, owner->ClassId(), item);
    item["modelIds"] = std::move(c.modelIds);
    items.push_back(std::move(item));
    if (--left <= 0) break;
  }
  if (CursorFailed(cursor.get(), owner)) {
    failure = Failure{owner->GetErrorCode(), CNkString(owner->GetErrorMsg())};
    return std::nullopt;
  }
  if (!items.empty()) answer["objs"] = std::move(items);
  answer["Error"] = ErrorCodeZero();
  remaining = left;
  return answer;
}
}  // namespace nkquery
