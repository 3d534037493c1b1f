// Deleting an annotation: every item of the asked id goes, the document is saved (or removed with
// its last item, so ids start again at 1), and only then the pictures of those items are deleted.
#include <vector>

#include "annotations/CTalDynAnnotation.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "prjjson/PrjDocument.h"

namespace nkworkspace {

bool CTalDynAnnotation::DeleteAnnotation(uint32_t id, Json& answer) {
  m_record.id = id;
  CMyJsonObj stored;
  if (MaybeFailure bad = ReadPrjDocument(m_file, stored, nullptr)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  Json& doc = stored.Json();
  const auto list = doc.find("annotations");
  if (list == doc.end() || !list->is_array() || list->empty()) {
    answer = ErrorTree(nkframe::kErrNoData,
                       CNkString::Formatted(u"没有动态标注信息，Json=%s", m_file.c_str()));
    return false;
  }
  const auto last = doc.find("lastId");
  if (last == doc.end() || !last->is_number()) {
    answer = ErrorTree(nkframe::kErrUnknown,
                       CNkString::Formatted(u"动态标注存储文件错误，Json=%s", m_file.c_str()));
    return false;
  }
  Json kept = Json::array();
  std::vector<std::u16string> pictures;
  int dropped = 0;
  for (Json& item : *list) {
    if (!item.is_object()) continue;  // not an annotation: dropped with the rewrite
    if (StoredInteger(item, "id", 0) != static_cast<int64_t>(id)) {
      kept.push_back(std::move(item));
      continue;
    }
    ++dropped;
    const std::u16string src = NkStringUtils::FromUtf8(StoredString(item, "imgSrc"));
    if (StoredInteger(item, "type", 0) == 1 && IsPictureName(src)) pictures.push_back(src);
  }
  if (dropped == 0) {
    answer =
        ErrorTree(nkframe::kErrNotFound,
                  CNkString::Formatted(u"未找到动态标注信息 id=%d，可能已被其他用户删除。Json=%s",
                                       static_cast<int>(id), m_file.c_str()));
    return false;
  }
  if (!kept.empty()) {
    *list = std::move(kept);
    if (MaybeFailure bad = SaveAnnotationDocument(m_file, doc)) {
      answer = ErrorTree(bad->code, bad->text);
      return false;
    }
  } else if (!nkos::DeleteFile(nkos::ToOsPath(m_file))) {
    answer = ErrorTree(nkframe::kErrIo,
                       CNkString::Formatted(u"删除动态标注存储文件出错，Json=%s", m_file.c_str()));
    return false;
  }
  for (const std::u16string& picture : pictures)
    (void)nkos::DeleteFile(nkos::ToOsPath(PicturePath(picture)));  // a left-over harms nobody
  answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  return true;
}

}  // namespace nkworkspace
