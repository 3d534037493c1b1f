// The annotation operations as the exports run them: the ok flag cleared, depot and project
// required, one CTalDynAnnotation per call whose lock is held until the answer text exists.
#include "annotations/CTalDynAnnotation.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/Annotations.h"

namespace nkworkspace {
namespace {

// The exports share one shape: check the two pointers, open the project, run a single operation
// and turn its tree into text. Operations that may write new files let Open create the folders;
// listing, picture reading, deleting and reading the switch do not. A failure before the operation
// returns at once, while one inside it comes back as an error tree in the answer.
char* NullArguments() {
  return ErrorAnswer(nkframe::kErrBadArgument, u"一个或多个参数为NULL");
}

// Runs before the argument checks so that an early return leaves the flag false. The flag is
// optional, and a null pointer is skipped.
void Clear(bool* ok) {
  if (ok != nullptr) *ok = false;
}

// A failed operation has already put its error tree into the answer, so both outcomes are
// serialised alike and only the flag tells them apart.
char* Finish(bool done, const Json& answer, bool* ok) {
  if (done && ok != nullptr) *ok = true;
  return JsonAnswer(answer);
}

}  // namespace

char* AddDynAnnotation(const char* userId, const char* userName, const char* depot,
                       const char* projectId, int isImage, const char* content,
                       const char* position, const uint8_t* img, uint32_t imgLen, bool* ok) {
  Clear(ok);
  if (depot == nullptr || projectId == nullptr) return NullArguments();
  CTalDynAnnotation notes;
  if (MaybeFailure bad = notes.Open(depot, projectId, true)) return ErrorAnswer(*bad);
  Json answer;
  // Any non-zero isImage takes the picture path, where content is not used; the text path leaves
  // img and imgLen unused.
  const bool done = isImage != 0
                        ? notes.AddImageAnnotation(userId, userName, position, img, imgLen, answer)
                        : notes.AddTextAnnotation(userId, userName, position, content, answer);
  return Finish(done, answer, ok);
}

// GetAnnotations returns true even when it finds no readable document, so the flag stays false
// only for null arguments or a failed Open.
char* GetDynAnnotations(const char* depot, const char* projectId, bool* ok) {
  Clear(ok);
  if (depot == nullptr || projectId == nullptr) return NullArguments();
  CTalDynAnnotation notes;
  if (MaybeFailure bad = notes.Open(depot, projectId, false)) return ErrorAnswer(*bad);
  Json answer;
  return Finish(notes.GetAnnotations(answer), answer, ok);
}

uint8_t* GetAnnotationImg(const char* depot, const char* projectId, uint32_t id, int* len,
                          char* extBuf, int* extBufLen, bool* ok) {
  Clear(ok);
  if (depot == nullptr || projectId == nullptr) return nullptr;
  CTalDynAnnotation notes;
  // Open returns a value only on failure, so a true condition means the project was not opened.
  // This export has no error text: every failure is a null pointer with the flag false.
  if (notes.Open(depot, projectId, false)) return nullptr;
  uint8_t* picture = notes.ReadAnnotationImage(id, len, extBuf, extBufLen);
  if (picture != nullptr && ok != nullptr) *ok = true;
  return picture;
}

char* DelDynAnnotation(const char* depot, const char* projectId, uint32_t id, bool* ok) {
  Clear(ok);
  if (depot == nullptr || projectId == nullptr) return NullArguments();
  CTalDynAnnotation notes;
  if (MaybeFailure bad = notes.Open(depot, projectId, false)) return ErrorAnswer(*bad);
  Json answer;
  return Finish(notes.DeleteAnnotation(id, answer), answer, ok);
}

char* EditDynAnnotation(const char* depot, const char* projectId, uint32_t id, const char* content,
                        const char* userId, const char* userName, const uint8_t* img,
                        uint32_t imgLen, bool* ok) {
  Clear(ok);
  if (depot == nullptr || projectId == nullptr) return NullArguments();
  CTalDynAnnotation notes;
  // With the folders made, a project without annotation.json reads as an empty document, so the
  // edit ends in the not-found error for the id instead of the missing-project error.
  if (MaybeFailure bad = notes.Open(depot, projectId, true)) return ErrorAnswer(*bad);
  Json answer;
  return Finish(notes.EditAnnotation(id, userId, userName, content, img, imgLen, answer), answer,
                ok);
}

char* SetDynlabelShow(const char* depot, const char* projectId, bool autoShow) {
  if (depot == nullptr || projectId == nullptr) return NullArguments();
  CTalDynAnnotation notes;
  if (MaybeFailure bad = notes.Open(depot, projectId, true)) return ErrorAnswer(*bad);
  Json answer;
  // The result can be dropped: the answer holds a success or an error tree either way, and this
  // export has no flag to set.
  notes.SetAutoShow(autoShow, answer);
  return JsonAnswer(answer);
}

char* GetDynlabelShow(const char* depot, const char* projectId) {
  if (depot == nullptr || projectId == nullptr) return NullArguments();
  CTalDynAnnotation notes;
  if (MaybeFailure bad = notes.Open(depot, projectId, false)) return ErrorAnswer(*bad);
  return JsonAnswer(notes.GetAutoShow());
}

}  // namespace nkworkspace
