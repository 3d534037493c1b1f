// The per-call field lists and the extent of one row.
#include "collect/Collect.h"
#include "fields/FieldRegistry.h"
#include "nkcore/tileset.h"

namespace nkquery {
// Keeps the field lists loaded during one call, by class id, and works out the extent of a single
// row for the collectors. FieldsOf loads a class's list at its first use and stores whatever the
// load gave, so even a null result is not loaded again. The pointer it returns is borrowed from
// the map.
CNkFieldCollection* CollectCall::FieldsOf(int32_t geoClassId) {
  auto at = m_fields.find(geoClassId);
  if (at == m_fields.end()) {
    at = m_fields.emplace(geoClassId, LoadGeoClassFields(m_dataset, geoClassId)).first;
  }
  return at->second.get();
}

// Replaces a list already kept for the id and lets go of the old one, so a pointer taken earlier
// from FieldsOf may no longer be valid.
void CollectCall::Enter(int32_t geoClassId, CNkRef<CNkFieldCollection> fields) {
  m_fields[geoClassId] = std::move(fields);
}

std::vector<int32_t> CollectCall::ClassIds() const {
  std::vector<int32_t> ids;
  for (const auto& [id, fields] : m_fields) ids.push_back(id);
  return ids;
}

Json NewObjectItem() {
  constexpr size_t kMostMembers = 8;
  Json item = Json::object();
  item.get_ref<Json::object_t&>().reserve(kMostMembers);
  return item;
}

// The extent stored with the row wins; only a row without one has its model walked, GetModel(true)
// before GetModel(false). kNoSource means there was neither extent nor model, kNothingMerged that
// the walk added nothing, and CollectRows treats the two differently.
RowExtent ExtentOfRow(CollectCall& call, CNkGeoClass* geoClass, CNkGeoRow* row,
                      ObjectExtent& extent) {
  CNkRef<CNkBVRegion> region(new CNkBVRegion());
  if (row->GetExtent(region.get())) {
    extent.Merge(region->West(true), region->South(true), region->MinHeight());
    extent.Merge(region->East(true), region->North(true), region->MaxHeigh());
    return RowExtent::kMerged;
  }
  CNkRef<CNkGeoModel> model(row->GetModel(true));
  if (!model) model = CNkRef<CNkGeoModel>(row->GetModel(false));
  if (!model) return RowExtent::kNoSource;
  return WalkModelScene(geoClass, model.get(), extent, call.blocks()) ? RowExtent::kMerged
                                                                      : RowExtent::kNothingMerged;
}
}  // namespace nkquery
