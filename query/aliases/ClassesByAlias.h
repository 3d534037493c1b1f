// The classes of a dataset whose field registry holds every marked alias of a condition, and
// their registry fields: what a search over several classes needs before it rewrites the
// condition per class. Both fill the call's field lists (CollectCall), so each search has its
// own and no reader ever sees another search's entries.
#pragma once
#include "collect/Collect.h"

namespace nkquery {
// Enters each class that registers every alias (case ignored) with an empty field list. False
// with 6 "SQL查询条件语句中未包含字段别名，格式应为：^别名$" (no alias), 13
// "打开GeoColumRegistry表失败" or 2 "找不到包含指定字段的GeoClass".
bool FindGeoClassesByAlias(CollectCall& call, const NkWChar* condition, Failure& failure);
// Fills the entered classes with their registry fields in one query. False with 2
// "找不到字段定义", "ColumRegistryTable查询失败：%s" or "字段定义集合为空".
bool LoadFieldDefsByClass(CollectCall& call, Failure& failure);
}  // namespace nkquery
