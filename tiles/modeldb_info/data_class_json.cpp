// The rows of the data-class table, one object per row keyed by field name.
#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/table.h"
#include "nktiles/ModelDbInfo.h"

namespace nktiles {

// Reads every row of the data-class table and answers them as a JSON array of objects, with values
// typed by the table's field definitions. Any failure before the rows are read returns an error
// answer instead, and the references held so far are released on the way out.
char* GetDataClassJson(const char* dataSource) {
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);

  CNkRef<CNkTable> table(db.dataset->GetDataClassTable());
  CNkQueryFilter all;
  // A missing table gives a null cursor too, so one test covers both failures and the error is
  // taken from the object that failed.
  CNkRef<CNkCursor> cursor(table ? table->QueryRows(&all) : nullptr);
  if (!cursor) {
    const CNkObject* failed = table ? static_cast<CNkObject*>(table.get()) : db.dataset.get();
    return ErrorAnswer(ErrorOfObject(failed, u"读取dataclass表失败!"));
  }
  CNkRef<CNkFieldCollection> fields(table->GetFields());
  if (!fields) return ErrorAnswer(ErrorOfObject(table.get(), u"读取dataclass表失败!"));

  Json items = Json::array();
  for (CNkRef<CNkRow> row(cursor->NextRow()); row; row = NkTake(cursor->NextRow())) {
    Json item = Json::object();
    for (int i = 0; i < row->GetFieldCount(); ++i) {
      const std::string key = U8(row->GetFieldName(i));
      // Looked up by name, so the row's column order need not match the table's. A field not found
      // gets type 4, which is read as text.
      const int at = fields->FindField(row->GetFieldName(i));
      const int type = at >= 0 ? fields->Item(at)->GetFieldType() : 4;
      double number = 0;
      CNkString text;
      // Null is tested first; a number that cannot be read falls through to the text form.
      if (row->IsNull(i)) {
        item[key] = nullptr;
      } else if (type >= 1 && type <= 3 && row->GetValue(i, &number)) {
        item[key] = number;
      } else if (row->GetValue(i, text)) {
        item[key] = text.ToUtf8();  // whole: the table's texts are short, a cut would mislead
      } else {
        item[key] = nullptr;  // a value with no text form (a blob)
      }
    }
    items.push_back(std::move(item));
  }

  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  // With no rows the member is left out, not written as an empty array.
  if (!items.empty()) answer["items"] = std::move(items);
  return WriteJsonAnswer(std::move(answer));
}
}  // namespace nktiles
