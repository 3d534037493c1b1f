// One call's view of a project's annotations folder (depot/project/annotations/): the record being
// written, the paths, and the lock "nkDynLabel_" + depot + "_" + project that serialises every
// call on the project across threads and processes.
//
// annotation.json: {"annotations":[item, ...],"lastId":n} (other members kept); an item holds, in
// this order, "id", "userId", "userName", "depot", "projectId", "date", "type" (0 text, 1
// picture), "position", then "content" (text) or "imgSrc" (picture file of the folder).
// DynLabelCfg.json: {"autoShow":bool}. Pictures: "uploadIMG" + id + the extension of their format.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "answers/Answers.h"
#include "nkframe/CNamedEventLock.h"

namespace nkworkspace {

struct DynAnnotationRecord {
  uint32_t id = 1;
  std::u16string userId, userName, depot, projectId;
  int type = 0;
  std::u16string date, content, position, imgSrc;
};

class CTalDynAnnotation {
 public:
  // Resolves the depot (error 2 when unknown), makes the project and annotations folders when
  // createFolders, and takes the lock (error 14 when it cannot be had).
  MaybeFailure Open(const char* depot, const char* projectId, bool createFolders);

  // Reads annotation.json for an add or an edit: a missing file is an empty document (next id 1),
  // any other read failure its error; sets the record's id to the next free id.
  MaybeFailure ReadAnnotationFile(Json& doc);
  bool AddTextAnnotation(const char* userId, const char* userName, const char* position,
                         const char* content, Json& answer);
  bool AddImageAnnotation(const char* userId, const char* userName, const char* position,
                          const uint8_t* img, uint32_t imgLen, Json& answer);
  bool GetAnnotations(Json& answer);
  // Malloc'd picture bytes, or NULL.
  uint8_t* ReadAnnotationImage(uint32_t id, int* len, char* typeBuf, int* typeBufSize);
  bool DeleteAnnotation(uint32_t id, Json& answer);
  bool EditAnnotation(uint32_t id, const char* userId, const char* userName, const char* content,
                      const uint8_t* img, uint32_t imgLen, Json& answer);
  bool SetAutoShow(bool on, Json& answer);
  Json GetAutoShow();
  std::u16string GetImageUrl() const { return UrlOf(m_record.id); }

 private:
  // "/dynlabel/img/" + depot + "/" + project + "/" + id, the address clients fetch pictures at.
  std::u16string UrlOf(int64_t id) const;
  // Appends the record as a new item after the read document's, saves, answers.
  bool Add(Json& doc, const char* userId, const char* userName, const char* position, Json& answer);
  std::u16string PicturePath(const std::u16string& name) const { return m_folder + u'/' + name; }

  DynAnnotationRecord m_record;
  std::u16string m_folder;  // depot path + project + "/annotations"
  std::u16string m_file;    // m_folder + "/annotation.json"
  CNamedEventLock m_lock{true};
};

// Writes the picture as folder + "/" + name + the extension of its format (name receives it):
// error 5 for fewer than 7 or more than 52428800 bytes or an unknown first byte, 14 when the
// file cannot be written.
MaybeFailure SaveAnnotationImage(const uint8_t* img, uint32_t imgLen, const std::u16string& folder,
                                 std::u16string& name);
// The extension the first bytes choose: ".bmp", ".gif", ".tif", ".png", ".jpeg"; "" for a known
// first byte whose next bytes do not match; nullopt for an unknown first byte. count >= 7.
std::optional<std::u16string> PictureExtension(const uint8_t* bytes);

// An ANSI argument widened; NULL reads as "".
std::u16string AnsiText(const char* ansi);
// A stored string member, "" when missing or not a string.
std::string StoredString(const Json& item, const char* key);
// Saves the document atomically (the writer's error).
MaybeFailure SaveAnnotationDocument(const std::u16string& path, Json& doc);
// A stored number cut toward zero, `missing` for a non-number, -1 when out of the 64-bit range.
int64_t StoredInteger(const Json& item, const char* key, int64_t missing);
// A picture file name that stays in the annotations folder (one plain component).
bool IsPictureName(const std::u16string& name);

}  // namespace nkworkspace
