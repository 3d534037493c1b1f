// Building the attachment blob of an upload. The record is copied under the table lock and the
// file read after it, so a large file never holds up other uploads.
#include <array>

#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "update/Attachment.h"
#include "uploads/TempUploads.h"

namespace nkquery {
namespace {
constexpr uint32_t kVersion = 1;
constexpr uint64_t kHeaderBytes = 16;
// SQLite's length limit on a value: the whole blob must stay below it.
constexpr uint64_t kLargestValue = 1000000000;
constexpr uint32_t kNoMemory = 8, kTooLarge = 223;

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string DescriptionBytes(const TempUploadRecord& record) {
  Json description = Json::object();
  description["SrcName"] = record.srcName.ToUtf8();
  description["MimeType"] = record.mimeType.ToUtf8();
  std::string utf8;
  NkWriteJson(description, utf8);
  return NkStringUtils::ToAnsi(NkStringUtils::FromUtf8(utf8));
}
}  // namespace

CNkRef<CNkBlob> LoadBlobFromTempFile(CNkTable* table, const Json& value) {
  if (!value.is_string()) return {};
  const CNkString fileId = CNkString::FromUtf8(value.get<std::string>());
  const int underscore = fileId.Find(u'_');
  int32_t number = 0;
  if (underscore < 1 || !ParseTempFileNumber(fileId.Left(underscore), number)) return {};
  TempUploadRecord record;
  if (!FindTempUpload(number, fileId, record)) return {};

  const std::string description = DescriptionBytes(record);
  nkos::Buffer content;
  if (!nkos::ReadWholeFile(record.path, content,
                           kLargestValue - kHeaderBytes - description.size())) {
    const uint32_t why = nkos::GetLastError();
    if (why != kTooLarge && why != kNoMemory) ForgetTempUpload(number, record.path);
    return {};
  }
  CNkRef<CNkBlob> blob(table->CreateBlob());
  if (!blob) return {};
  std::array<uint8_t, kHeaderBytes> header{'N', 'K', 'F', 'I'};
  PutU32(header.data() + 4, kVersion);
  PutU32(header.data() + 8, static_cast<uint32_t>(description.size()));
  PutU32(header.data() + 12, static_cast<uint32_t>(content.size));
  if (!blob->AddData(header.data(), static_cast<uint32_t>(header.size())) ||
      !blob->AddData(description.data(), static_cast<uint32_t>(description.size())) ||
      !blob->AddData(content.data, static_cast<uint32_t>(content.size))) {
    return {};
  }
  return blob;
}
}  // namespace nkquery
