// Typed reads of named columns for the row classes of the model (tiles, sets, materials, ...).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "nkcore/table.h"
#include "tables/table_state.h"

class CMyJsonObj;

namespace nkcore {

bool IntField(const RowState& r, std::string_view name,
              int64_t& out);  // INTEGER or REAL, truncated
int64_t IntOr(const RowState& r, std::string_view name, int64_t fallback);
double RealOr(const RowState& r, std::string_view name, double fallback);
bool IsNullField(const RowState& r, std::string_view name);
std::string Utf8Field(const RowState& r, std::string_view name, bool* isNull = nullptr);
// A new JSON object from a text column: NULL with 16 (NULL) or 5 (not a JSON object) on err.
CMyJsonObj* JsonField(const RowState& r, std::string_view name, CNkObject* err);
// A blob of a column (+1): NULL when the column is NULL or missing.
CNkBlob* BlobField(const RowState& r, std::string_view name);
// The first row of a table that matches where (internal SQL with ?1 = text), or NULL with
// 2 "未发现<what> <text>" on err when there is none.
CNkRow* FirstRowWhere(CNkTable* table, const std::string& where, std::string_view text,
                      CNkObject* err, std::u16string_view what);
// OWNER "Type.Name" split at its first '.' after the first character, each cut to 63 units; both
// empty (and false) when owner is NULL or has no such '.'.
bool SplitOwner(const NkWChar* owner, NkWChar type[64], NkWChar name[64]);
// A column that is missing or NULL reads as this text.
inline const NkWChar* OrEmpty(const NkWChar* s) {
  return s ? s : u"";
}

}  // namespace nkcore
