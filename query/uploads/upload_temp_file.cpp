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
  const int32_t number = NextUploadNumber();
  const uint32_t ticks = nkos::GetTickCount();
  // Made by the first upload only: a folder removed later stays missing and uploads fail.
  std::call_once(g_folderMade, [] { nkos::MakeDir(nkos::ToOsPath(UploadFolder().str())); });

  TempUploadRecord record;
  record.ticks = ticks;
  record.fileId.Format(u"%d_%X", number, ticks);
  record.path = nkos::ToOsPath((UploadFolder() + record.fileId.str()).str());
  static const uint8_t kNothing = 0;
  if (!nkos::WriteFileAtomic(record.path, bytes ? bytes : &kNothing, length, true, 0600)) {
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
