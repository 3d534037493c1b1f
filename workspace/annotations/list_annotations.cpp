// Listing a project's annotations and reading one annotation's picture. Neither makes a folder:
// a project without annotations lists none.
#include <algorithm>
#include <limits>

#include "annotations/CTalDynAnnotation.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Replies.h"
#include "nkos/NkOsFile.h"
#include "prjjson/PrjDocument.h"

namespace nkworkspace {
namespace {

// Both readers load annotation.json and search its list, but they treat trouble differently:
// listing leaves out what it cannot use and still succeeds, while picture reading returns nullptr
// at the first thing that does not fit. Neither changes m_record; the depot and project that Open
// stored there go into the picture addresses. The limit equals the largest upload
// SaveAnnotationImage accepts.
constexpr uint64_t kMaxPictureBytes = 52428800;

int ListedInt(const Json& item, const char* key) {
  const int64_t v = StoredInteger(item, key, 0);
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

bool CTalDynAnnotation::GetAnnotations(Json& answer) {
  answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  CMyJsonObj stored;
  // Here, and when there is no list, the answer holds Error without a Content member; a list
  // without usable items gives an empty Content array.
  if (ReadPrjDocument(m_file, stored, nullptr)) return true;
  const Json& doc = stored.Json();
  const auto list = doc.find("annotations");
  if (list == doc.end() || !list->is_array()) return true;
  Json items = Json::array();
  for (const Json& item : *list) {
    if (!item.is_object()) continue;
    const int id = ListedInt(item, "id");
    const int type = ListedInt(item, "type");
    Json out = Json::object();
    out["id"] = id;
    out["userId"] = StoredString(item, "userId");
    out["userName"] = StoredString(item, "userName");
    out["date"] = StoredString(item, "date");
    out["type"] = type;
    out["position"] = StoredString(item, "position");
    // The address is built from the id, not from the stored file name, so the name does not reach
    // the client.
    if (type != 0) {
      out["imgUrl"] = NkStringUtils::ToUtf8(UrlOf(id));
    } else {
      out["content"] = StoredString(item, "content");
    }
    items.push_back(std::move(out));
  }
  answer["Content"] = std::move(items);
  return true;
}

uint8_t* CTalDynAnnotation::ReadAnnotationImage(uint32_t id, int* len, char* typeBuf,
                                                int* typeBufSize) {
  CMyJsonObj stored;
  if (ReadPrjDocument(m_file, stored, nullptr)) return nullptr;
  const Json& doc = stored.Json();
  const auto list = doc.find("annotations");
  if (list == doc.end() || !list->is_array() || list->empty()) return nullptr;
  // Compares in 64 bits, so a stored 4294967301 is not taken for id 5, as it would be after a cut
  // to 32 bits.
  const auto found = std::find_if(list->begin(), list->end(), [&](const Json& item) {
    return item.is_object() && StoredInteger(item, "id", 0) == static_cast<int64_t>(id);
  });
  if (found == list->end() || StoredInteger(*found, "type", 0) != 1) return nullptr;
  const auto src = found->find("imgSrc");
  if (src == found->end() || !src->is_string()) return nullptr;
  const std::u16string name = NkStringUtils::FromUtf8(src->get<std::string>());
  // The name is checked before it becomes part of a path. Without len the size could not be
  // reported, so the file is not read at all.
  if (!IsPictureName(name) || len == nullptr) return nullptr;
  nkos::Buffer bytes;
  if (!nkos::ReadWholeFile(nkos::ToOsPath(PicturePath(name)), bytes, kMaxPictureBytes))
    return nullptr;
  *len = static_cast<int>(bytes.size);
  // Cuts at the first dot, so uploadIMG8.png reports "png"; a name without a dot is reported
  // whole.
  const size_t dot = name.find(u'.');
  const std::u16string type = dot == std::u16string::npos ? name : name.substr(dot + 1);
  if (typeBufSize != nullptr)
    (void)nkframe::CopyToSizedBuffer(NkStringUtils::ToAnsi(type), typeBuf, typeBufSize);
  // An empty picture still answers a buffer the host can free.
  if (bytes.data == nullptr) return static_cast<uint8_t*>(NkAnswerAlloc(1));
  // Ownership of the bytes passes to the caller.
  return bytes.Release();
}

}  // namespace nkworkspace
