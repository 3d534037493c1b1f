// Projection files: add, delete, list, read one or all, and the default of a folder.
#include <cstring>

#include "names/SafeNames.h"
#include "nkcore/process.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsSafePath.h"
#include "nkworkspace/Projections.h"
#include "projections/ProjectionFiles.h"

namespace nkworkspace {
namespace {

using nkframe::kErrBadArgument;
using nkframe::kErrBadContent;

// Manages a folder of projection files, each a JSON object in "<name>.prj", and the folder's
// default in "def.dat". Requests that name a projection pass through ResolveCsPrjFile, which
// parses the text, and ResolveByName, which checks the name and builds the path; add, delete and
// get then work on that path. The two listing calls scan the folder instead. Folder arguments are
// decoded as ANSI, whereas the paths given to ReadJsonObject and SaveJsonObject are taken as
// UTF-8.
Failure BadFolder() {
  return Failure{kErrBadArgument, u"无效的坐标系参数路径"};
}

// Null, malformed text and JSON that is no object are refused alike: "[1]" parses but still gives
// false, since the callers need members to look up.
bool ParseObject(const char* text, Json& out) {
  std::string err;
  return text != nullptr && NkParseJson(text, out, err) && out.is_object();
}

// Base names of the folder's ".prj" files in the scan's order.
std::vector<std::u16string> ProjectionNames(const std::string& folder) {
  std::vector<nkos::DirEntry> entries;
  std::vector<std::u16string> names;
  // A folder that cannot be scanned gives no names, so CsPrjList and CsPrjGetAll then answer with
  // empty "items" rather than an error.
  if (!nkos::ScanDir(nkos::ToOsPath(NkStringUtils::FromAnsi(folder)), u"*.prj", entries))
    return names;
  for (const nkos::DirEntry& e : entries) {
    if (e.isDir) continue;
    const size_t dot = e.name.rfind(u'.');
    // Only the last extension goes: "a.b.prj" has its last dot at index 3 and gives "a.b". A name
    // whose only dot comes first is kept whole.
    names.push_back(dot == 0 || dot == std::u16string::npos ? e.name : e.name.substr(0, dot));
  }
  return names;
}

}  // namespace

std::string TrimFolder(const char* folder) {
  std::string out(folder != nullptr ? folder : "");
  // Blanks and separators are removed in any mixture, so "d\csprjs/ \" becomes "d\csprjs". Null
  // and "/" both end up empty, which ResolveCsPrjFile and the listing calls refuse.
  while (!out.empty() && (out.back() == ' ' || out.back() == '/' || out.back() == '\\'))
    out.pop_back();
  return out;
}

std::string JoinOsPath(const std::string& folder, const std::u16string& name) {
  return nkos::ToOsPath(NkStringUtils::FromAnsi(folder) + u"/" + name);
}

MaybeFailure ResolveByName(const std::string& folder, Json object, ResolvedProjection& out) {
  if (folder.empty()) return BadFolder();
  const auto name = object.find("name");
  if (name == object.end() || !name->is_string())
    return Failure{kErrBadContent, u"参数中未发现name属性"};
  const std::u16string plain = NkStringUtils::FromUtf8(name->get_ref<const std::string&>());
  // The projection is a file of this folder, never a path to elsewhere.
  if (!nkos::IsPlainName(plain) || !IsSafeRelativeName(plain))
    return Failure{kErrBadArgument, u"坐标系名称不是有效的文件名"};
  // out is written only after all checks have passed. plain is a separate copy, so the path is
  // unaffected when object, which name points into, is moved away.
  out.path = JoinOsPath(folder, plain + u".prj");
  out.object = std::move(object);
  return std::nullopt;
}

MaybeFailure ResolveCsPrjFile(const char* folder, const char* request, ResolvedProjection& out) {
  if (request == nullptr) return Failure{kErrBadArgument, u"无效参数"};
  const std::string trimmed = TrimFolder(folder);
  if (trimmed.empty()) return BadFolder();
  Json object;
  if (!ParseObject(request, object)) return Failure{kErrBadContent, u"参数不是有效的json格式"};
  return ResolveByName(trimmed, std::move(object), out);
}

// out is replaced only on success. CsPrjGetDef and CsPrjGetCurPrjUse rely on this when they try a
// second file with the same variable.
MaybeFailure ReadJsonObject(const std::string& osPath, Json& out) {
  CMyJsonObj doc;
  NkErrorHandle handle = 0;
  const std::u16string path = NkStringUtils::FromUtf8(osPath);
  if (!NkJsonUtils::ReadJsonFile(path.c_str(), doc, &handle)) return FailureOfHandle(handle);
  out = std::move(doc.Json());
  return std::nullopt;
}

MaybeFailure SaveJsonObject(const std::string& osPath, const Json& object) {
  CMyJsonObj doc;
  // The caller's object is const, so the document adopts a copy of it.
  doc.Adopt(Json(object));
  NkErrorHandle handle = 0;
  const std::u16string path = NkStringUtils::FromUtf8(osPath);
  if (!NkJsonUtils::SaveJsonFile(path.c_str(), doc, &handle)) return FailureOfHandle(handle);
  return std::nullopt;
}

char* FixedSuccessAnswer() {
  static constexpr char kText[] = R"({"Error":{"ErrorCode":0}})";
  // The text has 25 characters and a final zero, 26 bytes in all; the memset leaves the other 6 of
  // the 32 bytes zero. A change to the text has to change this number too.
  static_assert(sizeof kText == 26);
  char* answer = static_cast<char*>(NkAnswerAlloc(32));
  std::memset(answer, 0, 32);
  std::memcpy(answer, kText, sizeof kText);
  return answer;
}

char* InvalidArgument() {
  return ErrorAnswer(kErrBadArgument, u"无效参数");
}

bool SystemFolder(const std::string& subfolder, std::string& out) {
  // Nothing is put between the two parts, so the install path has to bring its own final
  // separator. When the subfolder is refused, out already holds this base folder, and the caller
  // must go by the return value.
  out = nkos::ToOsPath(nkGetInstallPath()) + "csprjs";
  if (subfolder.empty()) return true;
  const std::u16string sub = NkStringUtils::FromAnsi(subfolder);
  if (!nkos::IsSafeRelativePath(sub)) return false;
  out += "/" + nkos::ToOsPath(sub);
  return true;
}

char* CsPrjAdd(const char* folder, const char* request, bool dropUserId) {
  if (folder == nullptr) return InvalidArgument();
  ResolvedProjection p;
  if (MaybeFailure f = ResolveCsPrjFile(folder, request, p)) return ErrorAnswer(*f);
  // What gets stored is the request object itself, including "name". Erasing an absent "userId"
  // does nothing.
  if (dropUserId) p.object.erase("userId");
  if (MaybeFailure f = SaveJsonObject(p.path, p.object)) return ErrorAnswer(*f);
  return FixedSuccessAnswer();
}

char* CsPrjDelete(const char* folder, const char* request) {
  if (folder == nullptr) return InvalidArgument();
  ResolvedProjection p;
  if (MaybeFailure f = ResolveCsPrjFile(folder, request, p)) return ErrorAnswer(*f);
  if (!nkos::DeleteFile(p.path)) return ErrorAnswer(nkframe::kErrNoAccess, u"删除失败");
  return FixedSuccessAnswer();
}

char* CsPrjList(const char* folder) {
  if (folder == nullptr) return InvalidArgument();
  const std::string trimmed = TrimFolder(folder);
  if (trimmed.empty()) return ErrorAnswer(BadFolder());
  Json items = Json::array();
  for (const std::u16string& name : ProjectionNames(trimmed))
    items.push_back(NkStringUtils::ToUtf8(name));
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["items"] = std::move(items);
  return JsonAnswer(answer);
}

char* CsPrjGet(const char* folder, const char* request) {
  if (folder == nullptr) return InvalidArgument();
  ResolvedProjection p;
  // Only "name" matters in the request. The answer is the file's object as read, with no "Error"
  // member added.
  if (MaybeFailure f = ResolveCsPrjFile(folder, request, p)) return ErrorAnswer(*f);
  Json object;
  if (MaybeFailure f = ReadJsonObject(p.path, object)) return ErrorAnswer(*f);
  return JsonAnswer(object);
}

char* CsPrjGetAll(const char* folder) {
  if (folder == nullptr) return InvalidArgument();
  const std::string trimmed = TrimFolder(folder);
  if (trimmed.empty()) return ErrorAnswer(BadFolder());
  Json items = Json::array();
  for (const std::u16string& name : ProjectionNames(trimmed)) {
    Json object;
    // A returned failure counts as true here, so an unreadable file is left out and the others are
    // still listed.
    if (ReadJsonObject(JoinOsPath(trimmed, name + u".prj"), object)) continue;
    // The file name overrides the stored one: "a.prj" whose content says "b" is listed as "a", the
    // name CsPrjGet would find it by.
    object.erase("name");
    object["name"] = NkStringUtils::ToUtf8(name);
    items.push_back(std::move(object));
  }
  Json answer = Json::object();
  answer["items"] = std::move(items);
  return JsonAnswer(answer);
}

char* CsPrjSetDef(const char* folder, const char* request) {
  if (folder == nullptr) return InvalidArgument();
  const std::string path = JoinOsPath(folder, u"def.dat");
  Json object;
  if (!ParseObject(request, object)) return ErrorAnswer(kErrBadContent, u"参数不是有效的json格式");
  const auto name = object.find("name");
  // Only an empty string clears the default. Other objects are saved without a check of the name,
  // which ResolveByName makes when the default is used.
  if (name != object.end() && name->is_string() && name->get_ref<const std::string&>().empty()) {
    nkos::DeleteFile(path);  // no default any more; a missing file is no error
    return FixedSuccessAnswer();
  }
  if (MaybeFailure f = SaveJsonObject(path, object)) return ErrorAnswer(*f);
  return FixedSuccessAnswer();
}

}  // namespace nkworkspace
