// Reading and saving roam path clips. The save writes the client's text unparsed, atomically,
// so a reader sees the old document or the new one.
#include <cmath>
#include <cstring>

#include "nkfcu/NkJson.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "prjjson/PrjDocument.h"
#include "roampaths/CRoamPathClipManager.h"

namespace nkworkspace {
namespace {

// Answers clip requests from one clips.json, whose path Open sets up before it takes the lock; the
// other methods rely on both. GetClipList and GetClip pick known members out of the parsed
// document through small helpers that replace missing or mistyped values with defaults, while
// SaveClips and LoadClips move the document as a whole. Having no clips is an answer with a
// DisplayText and a true result for the list and the load, but an error for GetClip.
constexpr const char* kNoClips = "没有找到漫游路径剪辑信息";

Json Answer(Json error) {
  Json answer = Json::object();
  answer["Error"] = std::move(error);
  return answer;
}

Json NumberOr(const Json& object, const char* key, const Json& otherwise) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? *it : otherwise;
}

std::string StringOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json* ArrayOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

std::optional<int32_t> ClipInt(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  const double v = std::trunc(it->get<double>());
  // Written as a negated range test so that NaN is refused too; 7.9 gives 7, 3000000000 gives
  // nullopt, and the cast below never sees a value it can't hold.
  if (!(v >= INT32_MIN && v <= INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(v);
}

MaybeFailure CRoamPathClipManager::Open() {
  std::u16string folder;
  if (MaybeFailure bad = m_lock.ResolveFolder(folder)) return bad;
  (void)nkos::MakeDir(nkos::ToOsPath(folder));  // one level each; an existing one is fine
  m_folderPath = folder + u"/pathclip";
  (void)nkos::MakeDir(nkos::ToOsPath(m_folderPath));
  m_clipsPath = m_folderPath + u"/clips.json";
  return m_lock.Lock();
}

bool CRoamPathClipManager::GetClipList(Json& answer) {
  Json error = ErrorCodeZero();
  CMyJsonObj doc;
  const Json* clips = nullptr;
  // ReadPrjDocument returns a failure or nothing, so the negation means the document was read;
  // clips then points into doc, which must outlive it.
  if (!ReadPrjDocument(m_clipsPath, doc, nullptr)) clips = ArrayOf(doc.Json(), "pathclips");
  if (clips == nullptr) {
    error["DisplayText"] = kNoClips;
    answer = Answer(std::move(error));
    return true;
  }
  Json entries = Json::array();
  for (const Json& clip : *clips) {
    if (!clip.is_object()) continue;
    entries.push_back(
        Json::object({{"id", ClipInt(clip, "id").value_or(0)}, {"name", StringOf(clip, "name")}}));
  }
  if (entries.empty()) error["DisplayText"] = "没有找到视点信息";
  answer = Answer(std::move(error));
  if (!entries.empty()) answer["Content"] = std::move(entries);
  return true;
}

void ReadClipItems(const Json& clipItems, Json& items) {
  for (const Json& element : clipItems) {
    if (!element.is_object()) continue;
    const Json* points = ArrayOf(element, "cameraPoints");
    // An element without a cameraPoints array is dropped, whereas an empty array still yields an
    // item, just without that member.
    if (points == nullptr) continue;
    Json item = Json::object();
    item["itemId"] = ClipInt(element, "itemId").value_or(0);
    item["itemName"] = StringOf(element, "itemName");
    item["mapDuration"] = NumberOr(element, "mapDuration", 0);
    // Falls back on the mapDuration just stored, so it has to come after it: mapDuration 5 alone
    // gives duration 5.
    item["duration"] = NumberOr(element, "duration", item["mapDuration"]);
    item["isCustom"] = ClipInt(element, "isCustom").value_or(0);
    Json copies = Json::array();
    for (const Json& point : *points)
      if (point.is_object()) copies.push_back(point);
    if (!copies.empty()) item["cameraPoints"] = std::move(copies);
    items.push_back(std::move(item));
  }
}

bool CRoamPathClipManager::GetClip(int32_t id, Json& answer) {
  CMyJsonObj doc;
  if (MaybeFailure bad = ReadPrjDocument(m_clipsPath, doc, nullptr)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  const Json* clips = doc.Json().empty() ? nullptr : ArrayOf(doc.Json(), "pathclips");
  if (clips == nullptr) {
    answer = ErrorTree(nkframe::kErrNoData,
                       CNkString::Formatted(u"没有漫游路径剪辑信息，Json=%s", m_clipsPath.c_str()));
    return false;
  }
  Json content;
  Json items = Json::array();
  for (const Json& clip : *clips) {
    // A clip without an id counts as 0, and an id outside the range is nullopt, which equals no
    // request.
    if (!clip.is_object() || ClipInt(clip, "id") != id) continue;
    content = Json::object(
        {{"name", StringOf(clip, "name")}, {"bodyDuration", NumberOr(clip, "bodyDuration", 0)}});
    const Json* clipItems = ArrayOf(clip, "clipItems");
    if (clipItems == nullptr) break;
    // The search goes on after a match: with a repeated id the last clip's name and bodyDuration
    // stand, while the items of each are appended, until a match has no clipItems array.
    ReadClipItems(*clipItems, items);
  }
  // Still null only when no clip matched.
  if (content.is_null()) {
    answer = ErrorTree(nkframe::kErrNotFound, u"未找到路径剪辑信息");
    return false;
  }
  answer = Answer(ErrorCodeZero());
  answer["Content"] = std::move(content);
  if (!items.empty()) answer["ClipItems"] = std::move(items);
  return true;
}

// Null or empty text removes the file. Other text is stored as it comes, so whether it is valid
// JSON shows only on a later read.
bool CRoamPathClipManager::SaveClips(const char* clips, Json& answer) {
  if (clips == nullptr || clips[0] == '\0') {
    (void)nkos::DeleteFile(nkos::ToOsPath(m_clipsPath));  // none to remove is fine
    answer = Answer(ErrorCodeZero());
    return true;
  }
  if (!nkos::WriteFileAtomic(nkos::ToOsPath(m_clipsPath), clips, std::strlen(clips), true)) {
    answer = ErrorTree(nkframe::kErrIo,
                       CNkString::Formatted(u"创建json文件出错: %s", m_clipsPath.c_str()));
    return false;
  }
  answer = Answer(ErrorCodeZero());
  return true;
}

bool CRoamPathClipManager::LoadClips(Json& answer) {
  CMyJsonObj doc;
  Json error = ErrorCodeZero();
  if (ReadPrjDocument(m_clipsPath, doc, nullptr) || doc.Json().empty()) {
    error["DisplayText"] = kNoClips;
    answer = Answer(std::move(error));
    return true;
  }
  std::string text;
  // Content becomes one string holding JSON text, not a nested object as in GetClip.
  NkWriteJson(doc.Json(), text);
  answer = Answer(std::move(error));
  answer["Content"] = std::move(text);
  return true;
}

}  // namespace nkworkspace
