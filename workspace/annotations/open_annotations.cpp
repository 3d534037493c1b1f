// Opening a project's annotations folder, reading its document, and the small rules its
// operations share.
#include <cmath>
#include <limits>

#include "annotations/CTalDynAnnotation.h"
#include "names/DepotFolders.h"
#include "names/LockNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "prjjson/PrjDocument.h"

namespace nkworkspace {
namespace {

constexpr int64_t kMaxAnnotationId = std::numeric_limits<int32_t>::max();

}  // namespace

std::u16string AnsiText(const char* ansi) {
  return NkStringUtils::FromAnsi(ansi != nullptr ? ansi : "");
}

std::string StoredString(const Json& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t StoredInteger(const Json& item, const char* key, int64_t missing) {
  const auto it = item.find(key);
  if (it == item.end() || !it->is_number()) return missing;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return -1;
    return it->get<int64_t>();
  }
  const double v = std::trunc(it->get<double>());
  // Beyond the 64-bit range (or NaN) no id can match.
  if (!(v > -9.2e18 && v < 9.2e18)) return -1;
  return static_cast<int64_t>(v);
}

bool IsPictureName(const std::u16string& name) {
  return IsSafeEntryName(name);
}

MaybeFailure CTalDynAnnotation::Open(const char* depot, const char* projectId, bool createFolders) {
  m_record.depot = NkStringUtils::FromAnsi(depot);
  m_record.projectId = NkStringUtils::FromAnsi(projectId);
  // The project id becomes a folder of the depot: one plain name, never a way out of it.
  if (!IsSafeEntryName(m_record.projectId))
    return Failure{nkframe::kErrBadArgument, u"projectId参数无效"};
  const NkWChar* depotPath = nkframe::LookUpDepotPath(m_record.depot.c_str());
  if (depotPath == nullptr)
    return Failure{nkframe::kErrNotFound, CNkString(u"仓库 ") + m_record.depot + u" 未定义"};
  const std::u16string project = depotPath + m_record.projectId;
  m_folder = project + u"/annotations";
  m_file = m_folder + u"/annotation.json";
  if (createFolders) {
    (void)nkos::MakeDir(nkos::ToOsPath(project));  // one level each; an existing one is fine
    (void)nkos::MakeDir(nkos::ToOsPath(m_folder));
  }
  if (!m_lock.Acquire(MakeDynLabelLockName(m_record.depot, m_record.projectId)))
    return Failure{nkframe::kErrIo, u"动态标注被锁定，请稍后重试"};
  return std::nullopt;
}

MaybeFailure CTalDynAnnotation::ReadAnnotationFile(Json& doc) {
  CMyJsonObj stored;
  bool missing = false;
  if (MaybeFailure bad = ReadPrjDocument(m_file, stored, &missing)) {
    // Only a missing file means "no annotations yet": a file that cannot be read is kept.
    if (!missing) return bad;
    if (!nkos::IsDirectory(nkos::ToOsPath(m_folder)))
      return Failure{nkframe::kErrBadArgument,
                     CNkString::Formatted(u"仓库 %s 中项目 %s 不存在", m_record.depot.c_str(),
                                          m_record.projectId.c_str())};
    doc = Json::object();
    m_record.id = 1;
    return std::nullopt;
  }
  doc = Json::object();
  doc.swap(stored.Json());
  const CNkString bad = CNkString::Formatted(u"动态标注存储文件内容错误，Json=%s", m_file.c_str());
  const auto list = doc.find("annotations");
  if (list == doc.end() || !list->is_array()) return Failure{nkframe::kErrNoData, bad};
  const int64_t last = StoredInteger(doc, "lastId", -2);
  // A next id must print as the "%d" of its picture name.
  if (last < 0 || last >= kMaxAnnotationId) return Failure{nkframe::kErrUnknown, bad};
  m_record.id = static_cast<uint32_t>(last + 1);
  return std::nullopt;
}

MaybeFailure SaveAnnotationDocument(const std::u16string& path, Json& doc) {
  CMyJsonObj holder;
  holder.Json().swap(doc);
  MaybeFailure bad = SavePrjDocument(path, holder);
  holder.Json().swap(doc);
  return bad;
}

std::u16string CTalDynAnnotation::UrlOf(int64_t id) const {
  return u"/dynlabel/img/" + m_record.depot + u'/' + m_record.projectId + u'/' +
         NkStringUtils::FromUtf8(std::to_string(id));
}

}  // namespace nkworkspace
