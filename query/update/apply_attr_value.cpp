// The per-type rules of an attribute value.
#include <cmath>
#include <cstdint>

#include "nkfcu/NkRef.h"
#include "nkfcu/NkTimeUtils.h"
#include "update/Attachment.h"
#include "update/AttrValue.h"

namespace nkquery {
namespace {
// Decides whether one JSON value may go into one field of a row and sets it there if so.
// ApplyAttrValue finds the field by name, checks that it may be edited, handles null apart, then
// picks a rule by the field's type code. Both helpers return false, so a check can fill the
// message and leave in one statement. The row is touched only after the checks for that type have
// passed.
bool Refuse(CNkString& message, const char16_t* pattern, const CNkString& name) {
  message.Format(pattern, name.c_str());
  return false;
}

// A number that is an integer of 32 bits once truncated toward zero.
bool ToInt32(const Json& value, int32_t& out) {
  if (value.is_number_integer()) {
    // Compared as unsigned before any cast: 3000000000 exceeds INT32_MAX and is refused instead of
    // turning negative.
    if (value.is_number_unsigned()) {
      const uint64_t v = value.get<uint64_t>();
      if (v > INT32_MAX) return false;
      out = static_cast<int32_t>(v);
      return true;
    }
    const int64_t v = value.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  // Truncation precedes the range test, so 2.9 gives 2, -2.9 gives -2 and 2147483647.5 still fits.
  const double t = std::trunc(value.get<double>());
  // The negated form also refuses NaN, for which both comparisons are false.
  if (!(t >= INT32_MIN && t <= INT32_MAX)) return false;
  out = static_cast<int32_t>(t);
  return true;
}

// The row's own failure text when it cannot take the value (a registry field without a column).
bool SetFailed(const CNkGeoRow* row, CNkString& message) {
  message = FailureOf(row).text;
  return false;
}
}  // namespace

bool ApplyAttrValue(CNkGeoClass* geoClass, CNkGeoRow* row, const CNkFieldCollection* fields,
                    const std::string& fieldName, const Json& value, CNkString& message) {
  const CNkString name = CNkString::FromUtf8(fieldName);
  const int index = fields->FindField(name.c_str());
  if (index < 0) return Refuse(message, u"属性字段 %s 无效", name);
  const CNkField* field = fields->Item(index);
  if (!field->GetEditEnable()) return Refuse(message, u"属性字段 %s 不允许编辑", name);
  const NkWChar* column = field->GetName();
  if (value.is_null()) {
    if (!field->GetNullenable()) return Refuse(message, u"属性字段 %s 不允许为空", name);
    return row->SetNull(column) || SetFailed(row, message);
  }
  switch (field->GetFieldType()) {
    case 2: {
      int32_t v = 0;
      if (!value.is_number() || !ToInt32(value, v)) {
        return Refuse(message, u"属性 %s 必须为数字", name);
      }
      return row->SetValue(column, v) || SetFailed(row, message);
    }
    case 3:
      if (!value.is_number()) return Refuse(message, u"属性 %s 必须为数字", name);
      return row->SetValue(column, value.get<double>()) || SetFailed(row, message);
    case 4: {
      if (!value.is_string()) return Refuse(message, u"属性 %s 必须为字符串", name);
      const CNkString text = CNkString::FromUtf8(value.get<std::string>());
      // The limit counts bytes in the ANSI code page, not UTF-16 units: where a Chinese character
      // takes two bytes, three of them count as 6.
      const size_t bytes = text.ToAnsi().size();
      // The sign is tested first, because a length of -1 cast to size_t would let any text
      // through.
      if (field->GetLength() < 0 || bytes > static_cast<size_t>(field->GetLength())) {
        message.Format(u"属性 %s 字符串长度不允许超过 %d 字符", name.c_str(), field->GetLength());
        return false;
      }
      return row->SetValue(column, text.c_str()) || SetFailed(row, message);
    }
    case 5: {
      // A value that is not a string shares the -1 of an unreadable date, so one test refuses
      // both.
      const int32_t t =
          value.is_string()
              ? NkTimeUtils::GetTimeFromStr(CNkString::FromUtf8(value.get<std::string>()).c_str())
              : -1;
      if (t == -1) return Refuse(message, u"属性 %s 必须为日期(YYYY-MM-DD hh:mm:ss)", name);
      return row->SetValue(column, t) || SetFailed(row, message);
    }
    case 6: {
      CNkRef<CNkBlob> blob = LoadBlobFromTempFile(geoClass, value);
      if (!blob) {
        message = CNkString();
        return false;
      }
      return row->SetValue(column, blob.get()) || SetFailed(row, message);
    }
    default:
      return Refuse(message, u"属性字段 %s 不支持更新", name);
  }
}
}  // namespace nkquery
