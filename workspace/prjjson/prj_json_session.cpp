// The shared steps of the JSON objects store operations.
#include "prjjson/PrjDocument.h"
#include "prjjson/PrjJsonSession.h"
#include "store/StoreFrame.h"

namespace nkworkspace {

// Takes one operation through its steps, keeping path, lock and document as members. Locate must
// come first, since Read and Save use the path it sets. Changes made to the tree stay in memory
// until Save.
MaybeFailure PrjJsonSession::Locate(bool createFolders) {
  if (MaybeFailure bad = ResolveStoreRoot(m_depot, m_prjCode, m_root)) return bad;
  m_path = PrjDocumentPath(m_root, m_app);
  if (createFolders) {
    if (MaybeFailure bad = EnsureFolder(m_root)) return bad;
    // Comes after the root, in which this folder lies.
    if (MaybeFailure bad = EnsureFolder(m_root + u"prjData")) return bad;
  }
  return std::nullopt;
}

MaybeFailure PrjJsonSession::Lock() {
  return m_lock.Acquire(m_depot, m_prjCode, m_app, StoreKind::Data);
}

MaybeFailure PrjJsonSession::Read(bool missingIsEmpty) {
  bool missing = false;
  MaybeFailure bad = ReadPrjDocument(m_path, m_doc, &missing);
  // Only a file known to be missing may start out empty.
  if (bad && missing && missingIsEmpty) {
    m_doc.Adopt(Json::object());
    return std::nullopt;
  }
  return bad;
}

MaybeFailure PrjJsonSession::Save() {
  return SavePrjDocument(m_path, m_doc);
}

}  // namespace nkworkspace
