// Texture compression to KTX2. Every texture image of a model database is written as
// "<NAME>.<ext>" into the work folder "IntegrateModel/convtex_<work name>" of the install folder;
// Convert2KTX.sh (install folder, run with the work folder as current folder) turns each into
// "<NAME>.ktx2" there or in "convert/"; the results go into the texture rows' KTXIMAGE in one
// transaction. Both passes key a texture by NAME.
#include <cwctype>

#include "content/ContentCalls.h"
#include "content/ModelDatabase.h"
#include "names/SafeNames.h"
#include "nkcore/material.h"
#include "nkcore/process.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/ReadBlobData.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsProcess.h"

namespace nkworkspace {
namespace {

// Takes the texture images out of a model database, has an outside script convert them and stores
// the results in the same rows. CompressDbTextures locks the work folder and opens the database;
// ConvertTextureTable then runs the steps in a fixed order: column, image files, script, storing.
// The link between the two passes over the table is textureFiles in the call object, which the
// first pass fills and the second looks up. A single texture that cannot be written or converted
// is skipped, while a failed query, update or commit ends the call.
constexpr int kErrTools = 12;
constexpr int kErrDatabase = 13;
constexpr int kNameRoom = 256;
// 1 GiB, the most that is read from one result file. It also keeps the size within the 32 bits
// that AddData is given.
constexpr uint64_t kMaxKtx2Bytes = 1ull << 30;

std::string InstallFolder() {
  return nkos::ToOsPath(nkGetInstallPath());
}

bool KtxToolsPresent() {
  const std::string install = InstallFolder();
  return nkos::IsRegularFile(install + "basisu") && nkos::IsRegularFile(install + "Convert2KTX.sh");
}

bool IsAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

std::u16string TextOf(const CNkRow& row, const NkWChar* column) {
  NkWChar buf[kNameRoom] = {};
  if (!row.GetValue(column, buf, kNameRoom)) return {};
  return buf;
}

// Where the batch leaves the KTX2 form of an image: beside it or in "convert/".
std::string Ktx2Beside(const std::string& image) {
  const size_t dot = image.rfind('.');
  // Cuts at the last dot, so dots inside NAME survive: "/w/a.b.png" becomes "/w/a.b.ktx2". The
  // image path needs an extension, which WriteTextureImages appends.
  return image.substr(0, dot) + ".ktx2";
}
std::string Ktx2InConvert(const std::string& image) {
  const std::string beside = Ktx2Beside(image);
  const size_t slash = beside.rfind('/');
  // "/w/brick.ktx2" becomes "/w/convert/brick.ktx2".
  return beside.substr(0, slash) + "/convert" + beside.substr(slash);
}

bool ReadKtx2File(const std::string& image, nkos::Buffer& out) {
  // The file beside the image wins; "convert/" is tried only when that one cannot be read.
  if (nkos::ReadWholeFile(Ktx2Beside(image), out, kMaxKtx2Bytes)) return true;
  return nkos::ReadWholeFile(Ktx2InConvert(image), out, kMaxKtx2Bytes);
}

MaybeFailure FailureOf(const CNkObject* obj, const NkWChar* fallback) {
  // A failure must not carry code 0, so an object that kept no error gives the fallback text with
  // the unknown-error code.
  if (obj != nullptr && obj->GetErrorCode() != 0)
    return Failure{obj->GetErrorCode(), CNkString(obj->GetErrorMsg())};
  return Failure{nkframe::kErrUnknown, CNkString(fallback)};
}

MaybeFailure EnsureKtxColumn(CNkTextureTable* table) {
  CNkRef<CNkFieldCollection> fields(table->GetFields());
  if (fields && fields->FindField(u"KTXIMAGE") >= 0) return std::nullopt;
  CNkRef<CNkDBDataSource> source(table->GetDataSource());
  // The column gets a transaction of its own, closed before StoreKtxImages begins another. It
  // therefore stays in the table even when the conversion fails later.
  if (!source->BeginTransaction()) return FailureOf(source.get(), u"创建字段KTXIMAGE失败");
  CNkRef<CNkField> field(new CNkField(u"KTXIMAGE", 6, 0, true));
  if (!table->AddField(field.get())) {
    source->RollbackTransaction();
    const CNkString text = CNkString(u"创建字段KTXIMAGE失败：") + table->GetErrorMsg();
    return Failure{table->GetErrorCode() != 0 ? table->GetErrorCode() : kErrDatabase, text};
  }
  if (!source->CommitTransactionRetain()) return FailureOf(source.get(), u"创建字段KTXIMAGE失败");
  return std::nullopt;
}

// Writes every texture image into the work folder and records it under the row's NAME.
MaybeFailure WriteTextureImages(CProjContentLock& call, CNkTextureTable* table,
                                const std::string& work) {
  CNkQueryFilter filter(u"IMAGE is not null");
  filter.SetQueryFields(u"NAME,IMAGENAME,IMAGE");
  CNkRef<CNkCursor> rows(table->QueryRows(&filter, true));
  if (!rows) return FailureOf(table, u"查询数据库中的纹理失败");
  call.textureFiles.clear();
  while (CNkRef<CNkRow> row{rows->NextRow()}) {
    const std::u16string name = TextOf(*row, u"NAME");
    // NAME becomes a file name of the work folder: anything but a plain name is skipped.
    if (!nkos::IsPlainName(name) || !IsSafeRelativeName(name)) continue;
    const std::u16string ext = ImageExtension(TextOf(*row, u"IMAGENAME"));
    CNkBlob* blob = nullptr;
    if (!row->GetValue(u"IMAGE", &blob) || blob == nullptr) continue;
    uint32_t size = 0;
    uint8_t* bytes = nkframe::ReadBlobData(blob, &size, nullptr);
    if (bytes == nullptr) continue;
    const std::string file = work + "/" + NkStringUtils::ToUtf8(name + u"." + ext);
    const bool written = nkos::WriteFileAtomic(file, bytes, size, false);
    // Freed before the result of the write is looked at, so a failed write does not leak the
    // buffer.
    nkFreeMem(bytes);
    if (!written) continue;
    // A result left by an earlier run must never be stored as this one's.
    nkos::DeleteFile(Ktx2Beside(file));
    nkos::DeleteFile(Ktx2InConvert(file));
    call.textureFiles[name] = file;
  }
  return std::nullopt;
}

bool RunConvertBatch(const CProjContentLock& call, const std::string& work) {
  std::string list;
  for (const auto& [name, numbers] : call.conversionList)
    list += NkStringUtils::ToAnsi(name) + ";" + std::to_string(numbers.first) + ";" +
            std::to_string(numbers.second) + "\n";
  if (!nkos::WriteFileAtomic(work + "/sourceList.txt", list.data(), list.size(), false))
    return false;
  nkos::SpawnSpec spec;
  spec.program = InstallFolder() + "Convert2KTX.sh";
  spec.cwd = work;
  // The exit code does not enter the answer. Which textures were converted is found out later, by
  // the files StoreKtxImages can read.
  int exitCode = 0;
  // The script bounds every encoder run itself; a texture it could not convert is not stored.
  return nkos::RunAndWait(spec, nkos::kInfinite, &exitCode);
}

MaybeFailure StoreKtxImages(const CProjContentLock& call, CNkTextureTable* table, size_t* stored) {
  // There is no filter here, so rows without an image come up too; the lookup by name passes over
  // them.
  CNkRef<CNkCursor> rows(table->QueryRows(nullptr, false));
  if (!rows) return FailureOf(table, u"查询数据库中的纹理失败");
  CNkRef<CNkDBDataSource> source(table->GetDataSource());
  if (!source->BeginTransaction()) return FailureOf(source.get(), u"保存KTX2纹理失败");
  // Names wait here until the commit, so that an update is traced only once it is really stored.
  std::vector<std::u16string> done;
  while (CNkRef<CNkRow> row{rows->NextRow()}) {
    CNkTexture* texture = nk_cast<CNkTexture>(row.get());
    if (texture == nullptr || texture->GetName() == nullptr) continue;
    const auto file = call.textureFiles.find(texture->GetName());
    if (file == call.textureFiles.end()) continue;
    nkos::Buffer ktx2;
    // A texture without a result keeps its row as it is, and the others are still stored.
    if (!ReadKtx2File(file->second, ktx2)) continue;
    CNkRef<CNkBlob> blob(table->CreateBlob());
    if (!blob || !blob->AddData(ktx2.data, static_cast<uint32_t>(ktx2.size))) continue;
    texture->SetKtxImage(blob.get());
    if (!table->UpdateRow(texture)) {
      // The error is taken before the rollback, so that the rollback cannot change what is
      // reported.
      MaybeFailure failure = FailureOf(table, u"保存KTX2纹理失败");
      source->RollbackTransaction();
      return failure;
    }
    done.push_back(file->first);
  }
  if (!source->CommitTransactionRetain()) return FailureOf(source.get(), u"保存KTX2纹理失败");
  for (const std::u16string& name : done) {
    const std::u16string line = name + u" updated!";
    nkDebugLog(line.c_str());
  }
  *stored = done.size();
  return std::nullopt;
}

MaybeFailure ConvertTextureTable(CProjContentLock& call, const std::u16string& workName,
                                 CNkDataset* dataset) {
  // Tested first, so that a missing tool leaves both the table and the disk unchanged.
  if (!KtxToolsPresent()) return Failure{kErrTools, u"缺少格式转换工具dll或exe文件"};
  CNkRef<CNkTextureTable> table(dataset->GetTextureTable());
  if (!table) return Failure{kErrDatabase, u"打开数据库中的TextureTable表失败！"};
  if (MaybeFailure failure = EnsureKtxColumn(table.get())) return failure;
  const std::string work =
      InstallFolder() + "IntegrateModel/convtex_" + NkStringUtils::ToUtf8(workName);
  if (!nkos::MakeDirs(work)) return Failure{nkframe::kErrIo, u"无法创建纹理转换目录"};
  if (MaybeFailure failure = WriteTextureImages(call, table.get(), work)) return failure;
  // A database without usable images is a success, and the script is not started.
  if (call.textureFiles.empty()) return std::nullopt;
  if (!RunConvertBatch(call, work)) return Failure{nkframe::kErrIo, u"无法运行纹理转换程序"};
  size_t stored = 0;
  if (MaybeFailure failure = StoreKtxImages(call, table.get(), &stored)) return failure;
  // Here images were written but none came back, which is an error. One result out of three images
  // is enough for success.
  if (stored == 0) return Failure{nkframe::kErrIo, u"纹理转换没有生成任何KTX2文件"};
  return std::nullopt;
}

}  // namespace

// Empty parts are dropped, so doubled or trailing separators do not count. "d:\depot\town\m.nkd"
// gives "town", and "m.nkd" alone gives "ktx".
std::u16string TextureWorkName(std::u16string_view database) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (char16_t c : database) {
    if (c == u'\\' || c == u'/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  if (parts.size() < 2) return u"ktx";
  return parts[parts.size() - 2];
}

// "brick.JPG" gives "JPG", while "brick.", ".png" and "a.t_1" give "png". As only letters and
// digits pass, the extension cannot bring a separator into the file path.
std::u16string ImageExtension(std::u16string_view imageName) {
  const size_t dot = imageName.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0 || dot + 1 >= imageName.size()) return u"png";
  const std::u16string_view ext = imageName.substr(dot + 1);
  if (ext.size() > 8) return u"png";
  for (char16_t c : ext)
    if (!IsAlnum(c)) return u"png";
  return std::u16string(ext);
}

char* CompressDbTextures(const NkWChar* database, const NkWChar* format) {
  const std::u16string workName = TextureWorkName(database);
  // The lock is on the work folder, not on the database: "a\town\m1.nkd" and "b\town\m2.nkd" share
  // "convtex_town" and must not write into it together.
  CProjContentLock call(u"convtex_" + workName);
  if (!call.IsHeld()) return ErrorAnswer(nkframe::kErrIo, u"纹理转换目录正被占用，无法加锁");
  MaybeFailure failure;
  OpenedModelDb db = OpenModelDb(NkStringUtils::ToAnsi(ConnectionNameOf(database)), failure);
  // Without a connection the fixed text is answered, whatever the pool reported; the detailed
  // error is used when only the dataset failed.
  if (!db.connection) return ErrorAnswer(kErrDatabase, u"连接数据源错误！");
  if (failure) return ErrorAnswer(*failure);
  // Tested after opening, so a bad database is reported for other formats too.
  if (CNkString(format).CompareNoCase(u"ktx") != 0) return SuccessAnswer();
  if (MaybeFailure converted = ConvertTextureTable(call, workName, db.dataset.get()))
    return ErrorAnswer(*converted);
  return SuccessAnswer();
}

}  // namespace nkworkspace
