// The search of one condition over several data sources: fields are named by alias ("^Height$"),
// so one text fits classes whose columns are named differently.
#pragma once

namespace nkquery {
// Request (UTF-8 JSON) {"datasources":[names],"where","prefix"?,"NoRecCountLimit"?,
// "retMaxItem"?,"NoFields"?,"NoExtent"?} → {"objs":[items],"datasources":[names],"Error"}, each
// item carrying the position of its data source in "datasources"; error JSON on failure. A new
// NUL-terminated UTF-8 text for nkFreeMem.
char* QuerySearch(const char* requestUtf8);
}  // namespace nkquery
