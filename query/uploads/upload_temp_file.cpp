// Saving an upload: a file of its own in "upTemp", written atomically, then its record.
#include <atomic>
#include <mutex>

#include "common/Failure.h"
#include "common/QueryErrors.h"
#include "nkcore/process.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkquery/Uploads.h"
#include "uploads/TempUploads.h"

namespace nkquery {
namespace {
std::atomic<uint32_t> g_uploads{0};  // unsigned, so the numbers wrap to negative without UB
std::once_flag g_folderMade;

int32_t NextUploadNumber() {
  return static_cast<int32_t>(g_uploads.fetch_add(1, std::memory_order_relaxed) + 1);
}

CNkString UploadFolder() {
  return CNkString(nkGetInstallPath()) + u"upTemp/";
}

// Another process over the same install folder counts from 1 as well, so a name may be taken:
// each file name is claimed by an exclusive create, and a taken one moves on to the next number.
constexpr int kNameAttempts = 64;
constexpr uint32_t kNameTaken = 80;

bool ReserveFileName(int32_t& number, TempUploadRecord& record) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    number = NextUploadNumber();
    record.ticks = nkos::GetTickCount();
    record.fileId.Format(u"%d_%X", number, record.ticks);
    record.path = nkos::ToOsPath((UploadFolder() + record.fileId.str()).str());
    if (nkos::CreateFileExclusive(record.path, nullptr, 0)) return true;
    if (nkos::GetLastError() != kNameTaken) return false;
  }
  return false;
}

char* SaveFailed(uint32_t* outLen) {
  return ErrorAnswer(Fail(kErrInvalid, u"保存文件失败"), outLen);
}
}  // namespace

char* UploadTempFile(const uint8_t* bytes, uint32_t length, const char* srcName,
                     const char* mimeType, uint32_t* outLen) {
  if (bytes == nullptr && length > 0) return SaveFailed(outLen);
  if (length > UploadSizeLimit()) {
    CNkString text;
    text.Format(u"上传文件超过大小限制（%llu 字节）",
                static_cast<unsigned long long>(UploadSizeLimit()));
    return ErrorAnswer({kErrInvalid, text}, outLen);
  }
  // Made by the first upload only: a folder removed later stays missing and uploads fail.
  std::call_once(g_folderMade, [] { nkos::MakeDir(nkos::ToOsPath(UploadFolder().str())); });
  TempUploadRecord record;
  int32_t number = 0;
  if (!ReserveFileName(number, record)) return SaveFailed(outLen);
  static const uint8_t kNothing = 0;
  if (!nkos::WriteFileAtomic(record.path, bytes ? bytes : &kNothing, length, true, 0600)) {
    nkos::DeleteFile(record.path);
    return SaveFailed(outLen);
  }
  if (srcName != nullptr) record.srcName = CNkString::FromAnsi(srcName);
  if (mimeType != nullptr) record.mimeType = CNkString::FromAnsi(mimeType);
  RegisterTempUpload(number, record);

  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["FileId"] = record.fileId.ToUtf8();
  return WriteAnswer(std::move(answer), outLen);
}
}  // namespace nkquery
