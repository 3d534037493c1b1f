// One operation on a project document: its root and path, its lock, the document read under the
// lock and saved before the lock goes. The lock is released on every way out.
#pragma once
#include <string>

#include "answers/Answers.h"
#include "nkfcu/NkJson.h"
#include "store/StoreLock.h"

namespace nkworkspace {

class PrjJsonSession {
 public:
  // The arguments passed CheckPrjParams; they must outlive the session.
  PrjJsonSession(const char* depot, const char* prjCode, const char* app)
      : m_depot(depot), m_prjCode(prjCode), m_app(app) {}

  // The root (its errors), and with createFolders the root and "prjData" folders (error 403).
  MaybeFailure Locate(bool createFolders);
  MaybeFailure Lock();
  // Reads the document; a missing one is an empty object when missingIsEmpty. Any other failure
  // is answered as it came, so a document that cannot be read is never replaced.
  MaybeFailure Read(bool missingIsEmpty);
  MaybeFailure Save();
  void Unlock() { m_lock.Release(); }

  const std::u16string& Path() const { return m_path; }
  Json& Tree() { return m_doc.Json(); }
  CMyJsonObj& Doc() { return m_doc; }

 private:
  const char* m_depot;
  const char* m_prjCode;
  const char* m_app;
  std::u16string m_root, m_path;
  StoreLock m_lock;
  CMyJsonObj m_doc;
};

}  // namespace nkworkspace
