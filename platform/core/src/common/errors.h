// The core's error codes and texts, and setting them on the object that failed.
// Placeholders "%s" and "%d" in a text are filled in order by SetError.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "nkfcu/NkObject.h"

namespace nkcore {

namespace err {
// code, text
inline constexpr const char* kNoSourceName = "数据源参数为空";                // 6
inline constexpr const char* kSourceNotFound = "未发现数据源 %s";             // 2
// Takes two arguments, the data source first and then the reason. Arguments are matched by
// position only, so swapping them still compiles and gives a wrong message.
inline constexpr const char* kOpenFailed = "打开数据源 %s 失败：%s";          // 13
inline constexpr const char* kUnsupported = "数据源 %s 的格式不受支持";       // 13
inline constexpr const char* kReadOnly = "只读数据源不支持该操作";            // 12
inline constexpr const char* kDbFailed = "数据库操作失败：%s";                // 13
// Shares code 13 with the open, format, database and timeout errors, so only the text tells a busy
// database from the others.
inline constexpr const char* kBusy = "数据库忙，请稍后重试";                  // 13
inline constexpr const char* kTimeout = "查询超时";                           // 13
inline constexpr const char* kForbidden = "查询条件中出现非法操作";           // 403
inline constexpr const char* kBadFields = "查询字段无效：%s";                 // 5
inline constexpr const char* kBadPrefix = "查询前缀无效：%s";                 // 5
inline constexpr const char* kNoTable = "未发现表 %s";                        // 2
// The number comes first and the text in brackets second. Fill accepts text only, so the number is
// passed as decimal digits: "7" and "T" give "未发现记录 7（T）".
inline constexpr const char* kNoRecord = "未发现记录 %d（%s）";               // 2
inline constexpr const char* kNoClass = "未发现地理类 %s";                    // 2
// The first argument is the kind of thing, set directly after the verb, and the second its name.
inline constexpr const char* kNoNamed = "未发现%s %s";                        // 2
inline constexpr const char* kNoModel = "模型为空";                           // 16
// An invalid model has code 5, while an empty one (kNoModel) has 16, so callers can tell the two
// apart by code.
inline constexpr const char* kBadModel = "模型数据无效：%s";                  // 5
inline constexpr const char* kNoVolume = "瓦片 %d 没有包围体";                // 16
inline constexpr const char* kTileNoClass = "瓦片 %d 没有地理类";             // 2
inline constexpr const char* kNoData = "数据为空";                            // 16
inline constexpr const char* kNoEntry = "未发现数据 %s";                      // 2
inline constexpr const char* kNoField = "字段 %s 不存在";                     // 5
inline constexpr const char* kBadFieldName = "字段名无效：%s";                // 5
inline constexpr const char* kSystemField = "系统字段 %s 不允许修改";         // 5
inline constexpr const char* kNotWritable = "该行不可写回";                   // 5
inline constexpr const char* kBadConnString = "连接字符串无效：%s";           // 5
// One text covers both a bad token and missing administrator rights, so the caller does not learn
// which it was. The code is 2, the same as for things not found.
inline constexpr const char* kBadCaller = "无效的token，或者没有管理员权限";  // 2
inline constexpr const char* kExpired = "用户已过期失效";                     // 15
inline constexpr const char* kBadValue = "参数无效：%s";                      // 6
inline constexpr const char* kUserExists = "用户 %s 已存在";                  // 6
inline constexpr const char* kNoUser = "用户 %s 不存在";                      // 2
inline constexpr const char* kSaveFailed = "保存注册文件失败：%s";            // 14
// Code 14 is shared with kSaveFailed: in both cases the registry file could not be written, here
// because of its lock.
inline constexpr const char* kLocked = "注册文件被锁定";                      // 14
inline constexpr const char* kBadDefinition = "定义无效：%s";                 // 5
inline constexpr const char* kNotJson = "数据 %s 不是JSON：%s";               // 5
}  // namespace err

// The pattern (UTF-8) with each "%s" / "%d" replaced by the next argument.
std::u16string Fill(const char* pattern, std::initializer_list<std::u16string_view> args = {});
// Sets code and filled text on the object; a null object is ignored. Nothing ties a pattern to its
// code, so each call must pass the number noted beside the constant. The argument views need to
// live only until the call returns, since Fill copies them.
void Raise(CNkObject* o, int code, const char* pattern,
           std::initializer_list<std::u16string_view> args = {});
// Copies the status of one object onto another (both non-NULL).
void CopyError(CNkObject* to, const CNkObject* from);

}  // namespace nkcore
