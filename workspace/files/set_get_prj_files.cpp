// Storing and reading files by name and by id.
#include <cstring>

#include "files/PrjFiles.h"
#include "media/MediaRequests.h"
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOs.h"
#include "nkworkspace/ProjectDataFiles.h"
#include "store/StoreFiles.h"
#include "store/StoreFrame.h"
#include "store/StoreIds.h"
#include "store/StoreLock.h"

namespace nkworkspace {
namespace {

// Stores and reads the bytes of single files, by name or by id, and lists what a collection holds.
// Writers check arguments and data, make the folder, take the File lock and then write; readers
// resolve the folder without creating it and read under the same lock. Setters return an answer in
// every case. The two single-file getters return nullptr on success, with the bytes in the out
// pointers, and an error answer otherwise.
char* NullArgument() {
  return ErrorAnswer(nkframe::kErrNullArgument, u"参数为空!");
}

// The folder of a collection about to be written: arguments, root and data checked before any
// folder is made.
MaybeFailure PrepareWrite(const char* depot, const char* prjCode, const char* app,
                          const char16_t* sub, const void* data, uint32_t len,
                          std::u16string& folder) {
  // The false asks for the path only. The same call is repeated with true once the data has
  // passed, and its result is dropped because this first call has already checked the arguments.
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, sub, false, folder)) return bad;
  if (MaybeFailure bad = CheckStoreData(data, len)) return bad;
  (void)GetPrjSubFolder(depot, prjCode, app, sub, true, folder);
  return std::nullopt;
}

// Writes "%d" + ext. With replace, the other files of that id go once the new one is in place,
// so a writer killed midway leaves the old file or the new one.
char* WriteIdFile(const char* depot, const char* prjCode, const char* app, int id, const char* ext,
                  const void* data, uint32_t len, bool replace) {
  std::u16string folder;
  if (MaybeFailure bad = PrepareWrite(depot, prjCode, app, kIdFiles, data, len, folder))
    return ErrorAnswer(*bad);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  // Id 0 asks for a new id. This is noted now because id is overwritten below, and only such a
  // caller needs to be told the id.
  const bool anonymous = id == 0;
  if (anonymous) {
    // The free id is picked and its file written in one lock holding. With the lock taken any
    // later, two writers could see the same list and choose the same id.
    id = NextFreeId(ListFileIds(folder));
    if (id <= 0) return ErrorAnswer(nkframe::kErrIo, u"没有可用的文件ObjId");
  }
  // Id 12 with ".txt" is stored as "12.txt"; with a null or empty extension it is stored as "12".
  const std::u16string name = IdText(id) + NkStringUtils::FromAnsi(ext != nullptr ? ext : "");
  if (MaybeFailure bad = WriteBufferToFile(folder + name, data, len)) return ErrorAnswer(*bad);
  if (replace) {
    std::vector<std::u16string> failed;
    // Passing name as keep is what saves the new file: it has the same id as the files being
    // deleted.
    DeleteIdFiles(folder, id, failed, name);
  }
  // A caller who gave the id gets a plain success; only a new id is sent back in the answer.
  if (!anonymous) return SuccessAnswer();
  Json answer = Json::object();
  answer["objId"] = id;
  answer["Error"] = ErrorCodeZero();
  return JsonAnswer(answer);
}

}  // namespace

char* SetPrjFile(const char* depot, const char* prjCode, const char* app, const char* fileName,
                 const void* data, uint32_t len) {
  // The first character chooses the collection. Null, "" and ".txt" all ask for a new id file, the
  // last with that extension, while "notes.txt" is a named file. A named file therefore can never
  // begin with a dot.
  if (fileName == nullptr || fileName[0] == '\0' || fileName[0] == '.') {
    // An extension with a further "." or a separator would store a name that never reads back
    // as its id (and be handed out again).
    if (fileName != nullptr && fileName[0] != '\0' && !IsValidFileExtension(fileName))
      return ErrorAnswer(FileNameFailure());
    // Nothing has to be replaced, since the id is chosen as one not in use.
    return WriteIdFile(depot, prjCode, app, 0, fileName, data, len, false);
  }
  if (!IsValidPrjName(fileName)) return ErrorAnswer(FileNameFailure());
  std::u16string folder;
  if (MaybeFailure bad = PrepareWrite(depot, prjCode, app, kNamedFiles, data, len, folder))
    return ErrorAnswer(*bad);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  if (MaybeFailure bad = WriteBufferToFile(folder + NkStringUtils::FromAnsi(fileName), data, len))
    return ErrorAnswer(*bad);
  return SuccessAnswer();
}

char* SetPrjFileById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                     const void* data, uint32_t len) {
  // Zero must be refused here, because WriteIdFile would take it as a request for a new id and
  // store the data under another number.
  if (objId <= 0) return ErrorAnswer(nkframe::kErrBadArgument, u"文件ObjId应大于0");
  // Stored without extension, whatever extension the replaced file had.
  return WriteIdFile(depot, prjCode, app, objId, nullptr, data, len, true);
}

char* GetPrjFileByName(const char* depot, const char* prjCode, const char* app,
                       const char* fileName, char** outData, uint32_t* outLen) {
  // All pointers are tested before the outputs are cleared. From then on, an early error leaves
  // the caller with null and 0, not with old values.
  if (outData == nullptr || outLen == nullptr || fileName == nullptr) return NullArgument();
  *outData = nullptr;
  *outLen = 0;
  if (!IsValidPrjName(fileName)) return ErrorAnswer(FileNameFailure());
  std::u16string folder;
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, kNamedFiles, false, folder))
    return ErrorAnswer(*bad);
  const std::u16string path = folder + NkStringUtils::FromAnsi(fileName);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  nkos::FileStat st;
  // A directory of that name is answered as not found. Asking first also keeps a missing file
  // apart from one that exists but cannot be read.
  if (!nkos::Stat(nkos::ToOsPath(path), st) || st.isDir)
    return ErrorAnswer(nkframe::kErrNotFound, CNkString(u" 未发现 ") + path);
  nkos::Buffer bytes;
  if (MaybeFailure bad = ReadFileToBuffer(path, bytes)) return ErrorAnswer(*bad);
  HandOut(bytes, outData, outLen);
  return nullptr;
}

char* GetPrjFileById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                     char** outData, uint32_t* outLen, char* ext) {
  if (outData == nullptr || outLen == nullptr || ext == nullptr) return NullArgument();
  // The extension stays an empty string when the file has none or when no file is found.
  ext[0] = '\0';
  *outData = nullptr;
  *outLen = 0;
  std::u16string folder;
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, kIdFiles, false, folder))
    return ErrorAnswer(*bad);
  // The caller knows only the id, so the stored extension has to be found by scanning: id 12 looks
  // for "12.*".
  const std::u16string pattern = IdText(objId) + u".*";
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  std::vector<nkos::DirEntry> entries;
  if (!nkos::ScanDir(nkos::ToOsPath(folder), pattern, entries)) entries.clear();
  // The first entry that is not a directory is taken, in the order of the scan.
  const auto file = std::find_if(entries.begin(), entries.end(),
                                 [](const nkos::DirEntry& e) { return !e.isDir; });
  if (file == entries.end())
    return ErrorAnswer(nkframe::kErrNotFound, CNkString(u" 未发现 ") + folder + pattern);
  // The dot is part of the result: "12.txt" gives ".txt", the form SetPrjFile accepts for a new
  // file.
  if (const size_t dot = file->name.rfind(u'.'); dot != std::u16string::npos && dot > 0) {
    const std::string text = CNkString(file->name.substr(dot)).ToAnsi();
    // At most 32 bytes are copied, so the closing zero lands at ext[32] at the furthest. The
    // caller's buffer must hold 33 bytes.
    const size_t n = std::min<size_t>(text.size(), 32);
    std::memcpy(ext, text.data(), n);
    ext[n] = '\0';
  }
  nkos::Buffer bytes;
  if (MaybeFailure bad = ReadFileToBuffer(folder + file->name, bytes)) return ErrorAnswer(*bad);
  HandOut(bytes, outData, outLen);
  return nullptr;
}

char* GetPrjAllFile(const char* depot, const char* prjCode, const char* app) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  std::u16string named, ids;
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, kNamedFiles, false, named))
    return ErrorAnswer(*bad);
  (void)GetPrjSubFolder(depot, prjCode, app, kIdFiles, false, ids);
  // Both folders are listed in one lock holding, so no writer that uses this lock can change one
  // between the two scans.
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["namedFiles"] = Json::array();
  answer["idFiles"] = Json::array();
  // Names are turned into UTF-8 for the JSON text; ids go in as numbers, in ascending order.
  for (const std::u16string& n : ListFileNames(named))
    answer["namedFiles"].push_back(NkStringUtils::ToUtf8(n));
  for (int id : ListFileIds(ids)) answer["idFiles"].push_back(id);
  return JsonAnswer(answer);
}

}  // namespace nkworkspace
