// Editing an annotation in place: its writer, date and text or picture change; id, depot,
// project and position stay. A picture it no longer uses is deleted after the document is saved.
#include <algorithm>

#include "annotations/CTalDynAnnotation.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {

// Changes one item inside the document it was read from, so the other items, lastId and unrelated
// members are saved back as they were. The item is looked up before any picture is written, so an
// unknown id leaves no file behind, and the new picture is on disk before the saved document names
// it. The type afterwards depends only on whether img is given, so an edit can turn text into a
// picture or the reverse.
bool CTalDynAnnotation::EditAnnotation(uint32_t id, const char* userId, const char* userName,
                                       const char* content, const uint8_t* img, uint32_t imgLen,
                                       Json& answer) {
  Json doc;
  if (MaybeFailure bad = ReadAnnotationFile(doc)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  // Replaces the next free id that ReadAnnotationFile left in the record; GetImageUrl below builds
  // its address from this value.
  m_record.id = id;
  m_record.userId = AnsiText(userId);
  m_record.userName = AnsiText(userName);
  m_record.date = NkTimeUtils::GetCurFormatTime().str();
  Json* found = nullptr;
  const auto list = doc.find("annotations");
  if (list != doc.end() && list->is_array()) {
    // Should the document hold the id twice, only the first item is edited, whereas
    // DeleteAnnotation drops them all.
    const auto it = std::find_if(list->begin(), list->end(), [&](const Json& item) {
      return item.is_object() && StoredInteger(item, "id", 0) == static_cast<int64_t>(id);
    });
    // Points into doc, so the list must not gain or lose items until the last use of found.
    if (it != list->end()) found = &*it;
  }
  if (found == nullptr) {
    answer = ErrorTree(nkframe::kErrNotFound,
                       CNkString::Formatted(u"未找到动态标注 id=%d，Json=%s", static_cast<int>(id),
                                            m_file.c_str()));
    return false;
  }
  m_record.type = img != nullptr ? 1 : 0;
  if (m_record.type == 1) {
    m_record.imgSrc = u"uploadIMG" + NkStringUtils::FromUtf8(std::to_string(id));
    if (MaybeFailure bad = SaveAnnotationImage(img, imgLen, m_folder, m_record.imgSrc)) {
      answer = ErrorTree(bad->code, bad->text);
      return false;
    }
  } else {
    m_record.content = AnsiText(content);
  }
  // The old picture goes unless the new one has just replaced it under the same name.
  std::u16string oldPicture;
  const auto type = found->find("type");
  // Compared as a double, so 1 and 1.0 count as a picture but 1.5 does not, which StoredInteger
  // would cut to 1.
  if (type != found->end() && type->is_number() && type->get<double>() == 1.0) {
    const std::u16string src = NkStringUtils::FromUtf8(StoredString(*found, "imgSrc"));
    // If item 5 held uploadIMG5.png, a new PNG takes the same name and nothing is deleted. A new
    // JPEG is saved as uploadIMG5.jpeg, and a change to text saves no picture, so in both cases
    // the old PNG goes.
    if (IsPictureName(src) && !(m_record.type == 1 && src == m_record.imgSrc)) oldPicture = src;
  }
  // Both members are removed first, so the item keeps only the one its new type needs, added again
  // at the end where the ordered object places new keys.
  found->erase("imgSrc");
  found->erase("content");
  (*found)["type"] = m_record.type;
  (*found)["userId"] = NkStringUtils::ToUtf8(m_record.userId);
  (*found)["userName"] = NkStringUtils::ToUtf8(m_record.userName);
  (*found)["date"] = NkStringUtils::ToUtf8(m_record.date);
  if (m_record.type == 1) {
    (*found)["imgSrc"] = NkStringUtils::ToUtf8(m_record.imgSrc);
  } else {
    (*found)["content"] = NkStringUtils::ToUtf8(m_record.content);
  }
  if (MaybeFailure bad = SaveAnnotationDocument(m_file, doc)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  if (!oldPicture.empty()) (void)nkos::DeleteFile(nkos::ToOsPath(PicturePath(oldPicture)));
  Json answered = Json::object({{"userName", NkStringUtils::ToUtf8(m_record.userName)},
                                {"date", NkStringUtils::ToUtf8(m_record.date)}});
  if (m_record.type == 1) answered["imgUrl"] = NkStringUtils::ToUtf8(GetImageUrl());
  answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["Content"] = std::move(answered);
  return true;
}

}  // namespace nkworkspace
