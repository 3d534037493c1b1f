// Adding a text or picture annotation: a new id after "lastId", the item appended, the document
// saved atomically. A picture written for an add that then fails is removed again.
#include "annotations/CTalDynAnnotation.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {
namespace {

// Both adds run the same path: read the document, which also puts the next free id into the
// record, fill in the fields of their type, then let Add build the item, save and answer. The
// record m_record carries the values between these steps, so the read has to come first and the
// type must be set before Add branches on it. Open must have succeeded beforehand, as it fills in
// the depot, the project and the paths used here.
std::string U8(const std::u16string& s) {
  return NkStringUtils::ToUtf8(s);
}

}  // namespace

bool CTalDynAnnotation::Add(Json& doc, const char* userId, const char* userName,
                            const char* position, Json& answer) {
  m_record.userId = AnsiText(userId);
  m_record.userName = AnsiText(userName);
  m_record.position = AnsiText(position);
  Json item = Json::object();
  item["id"] = m_record.id;
  item["userId"] = U8(m_record.userId);
  item["userName"] = U8(m_record.userName);
  item["depot"] = U8(m_record.depot);
  item["projectId"] = U8(m_record.projectId);
  item["date"] = U8(m_record.date);
  item["type"] = m_record.type;
  item["position"] = U8(m_record.position);
  if (m_record.type == 0) {
    item["content"] = U8(m_record.content);
  } else {
    item["imgSrc"] = U8(m_record.imgSrc);
  }
  // Indexing inserts a null member when the key is missing, so the empty document of a first add
  // gets its array here.
  Json& list = doc["annotations"];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(item));
  // With 7 stored, the read gave this item id 8; storing 8 makes the next add take 9, even if item
  // 8 is deleted while others remain.
  doc["lastId"] = m_record.id;
  if (MaybeFailure bad = SaveAnnotationDocument(m_file, doc)) {
    if (m_record.type == 1) (void)nkos::DeleteFile(nkos::ToOsPath(PicturePath(m_record.imgSrc)));
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  Json content = Json::object({{"id", m_record.id}, {"date", U8(m_record.date)}});
  if (m_record.type == 1) content["imgUrl"] = U8(GetImageUrl());
  answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["Content"] = std::move(content);
  return true;
}

bool CTalDynAnnotation::AddTextAnnotation(const char* userId, const char* userName,
                                          const char* position, const char* content, Json& answer) {
  Json doc;
  if (MaybeFailure bad = ReadAnnotationFile(doc)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  m_record.type = 0;
  m_record.date = NkTimeUtils::GetCurFormatTime().str();
  m_record.content = AnsiText(content);
  return Add(doc, userId, userName, position, answer);
}

bool CTalDynAnnotation::AddImageAnnotation(const char* userId, const char* userName,
                                           const char* position, const uint8_t* img,
                                           uint32_t imgLen, Json& answer) {
  Json doc;
  if (MaybeFailure bad = ReadAnnotationFile(doc)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  m_record.type = 1;
  m_record.date = NkTimeUtils::GetCurFormatTime().str();
  // This is only the stem: SaveAnnotationImage appends the extension to the same string, so id 8
  // with PNG bytes becomes uploadIMG8.png, which Add then stores.
  m_record.imgSrc = u"uploadIMG" + NkStringUtils::FromUtf8(std::to_string(m_record.id));
  // The picture is written before the document, so a saved item does not name a picture that
  // failed to be written.
  if (MaybeFailure bad = SaveAnnotationImage(img, imgLen, m_folder, m_record.imgSrc)) {
    answer = ErrorTree(bad->code, bad->text);
    return false;
  }
  return Add(doc, userId, userName, position, answer);
}

}  // namespace nkworkspace
