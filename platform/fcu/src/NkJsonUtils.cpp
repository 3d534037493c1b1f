// Whole JSON files. Reading takes UTF-8 with or without BOM and UTF-16 (LE or BE) with BOM;
// text without BOM that is not valid UTF-8 is read in the ANSI page when that is GBK. Files above
// 256 MiB are refused. Writing is compact UTF-8 without BOM, replaced atomically and synced.
// Error texts name only the file's last path component (they reach web clients); the full path
// goes to the debug log.
#include "nkfcu/NkJsonUtils.h"

#include <string>

#include "json_utf8.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"

namespace {

constexpr uint64_t kMaxJsonFileBytes = 256ull << 20;

std::u16string_view View(const NkWChar* s) {
  return s ? std::u16string_view(s) : u"";
}

std::u16string FileName(std::u16string_view path) {
  size_t cut = path.find_last_of(u"/\\");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string Number(uint32_t n) {
  return NkStringUtils::FromUtf8(std::to_string(n));
}

void DebugLine(const char* what, std::u16string_view path, std::u16string_view text) {
  if (!nkos::DebugEnabled()) return;
  nkos::DebugOutput(std::string(what) + " " + NkStringUtils::ToUtf8(path) + ": " +
                    NkStringUtils::ToUtf8(text));
}

bool Fail(NkErrorHandle* error, int code, const std::u16string& text, const char* what,
          std::u16string_view path) {
  DebugLine(what, path, text);
  if (error) *error = NkErrorUtils::CreateError(code, text.c_str());
  return false;
}

std::string Utf16FileToUtf8(const uint8_t* p, size_t size, bool bigEndian) {
  std::u16string text;
  text.reserve(size / 2 + 1);
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(
        static_cast<char16_t>(bigEndian ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i]));
  if (size % 2) text.push_back(u'\xFFFD');  // a cut last unit
  return NkStringUtils::ToUtf8(text);
}

// The file's text as UTF-8 (a view into the buffer where no conversion is needed).
std::string_view FileText(const nkos::Buffer& buf, std::string& converted) {
  const uint8_t* p = buf.data;
  const size_t n = buf.size;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    return {reinterpret_cast<const char*>(p + 3), n - 3};
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    converted = Utf16FileToUtf8(p + 2, n - 2, false);
    return converted;
  }
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    converted = Utf16FileToUtf8(p + 2, n - 2, true);
    return converted;
  }
  std::string_view raw(reinterpret_cast<const char*>(p), n);
  if (NkStringUtils::GetAnsiCodePage() == 936 && !nkjson::IsValidUtf8(raw.data(), raw.size())) {
    converted = NkStringUtils::ToUtf8(NkStringUtils::FromAnsi(raw));
    return converted;
  }
  return raw;  // invalid UTF-8 here is reported by the reader as a syntax error
}

// Reads and parses; on failure answers the error handle's code and text.
bool ReadTree(const NkWChar* path, bool needObject, nlohmann::ordered_json& tree,
              NkErrorHandle* error) {
  std::u16string_view wpath = View(path);
  std::u16string file = FileName(wpath);
  nkos::Buffer buf;
  if (!nkos::ReadWholeFile(nkos::ToOsPath(wpath), buf, kMaxJsonFileBytes)) {
    uint32_t n = nkos::GetLastError();
    if (n == 2 || n == 3) return Fail(error, 2, u"文件不存在：" + file, "ReadJsonFile", wpath);
    if (n == 223) return Fail(error, 5, u"文件过大：" + file, "ReadJsonFile", wpath);
    return Fail(error, 14, u"读取文件失败：" + file + u"，错误码: " + Number(n), "ReadJsonFile",
                wpath);
  }
  std::string converted;
  std::string err;
  if (!NkParseJson(FileText(buf, converted), tree, err)) {
    return Fail(error, 5, u"JSON格式错误：" + file + u"，" + NkStringUtils::FromUtf8(err),
                "ReadJsonFile", wpath);
  }
  if (needObject && !tree.is_object())
    return Fail(error, 5, u"JSON格式错误：" + file + u"，not an object", "ReadJsonFile", wpath);
  if (error) *error = 0;
  return true;
}

bool SaveText(const NkWChar* path, std::string_view text, NkErrorHandle* error) {
  std::u16string_view wpath = View(path);
  if (!nkos::WriteFileAtomic(nkos::ToOsPath(wpath), text.data(), text.size(), true)) {
    uint32_t n = nkos::GetLastError();
    return Fail(error, 14, u"保存文件失败：" + FileName(wpath) + u"，错误码: " + Number(n),
                "SaveJsonFile", wpath);
  }
  if (error) *error = 0;
  return true;
}

bool SaveTree(const NkWChar* path, const nlohmann::ordered_json& tree, NkErrorHandle* error) {
  std::string text;
  NkWriteJson(tree, text);
  return SaveText(path, text, error);
}

}  // namespace

// On failure the target keeps what it held.
bool NkJsonUtils::ReadJsonFile(const NkWChar* path, CMyJsonObj& obj, NkErrorHandle* error) {
  nlohmann::ordered_json tree;
  if (!ReadTree(path, true, tree, error)) return false;
  obj.Adopt(std::move(tree));
  return true;
}

bool NkJsonUtils::ReadJsonFileEx(const NkWChar* path, CMyJsonValue& value, NkErrorHandle* error) {
  nlohmann::ordered_json tree;
  if (!ReadTree(path, false, tree, error)) return false;
  value.Json() = std::move(tree);
  return true;
}

bool NkJsonUtils::SaveJsonFile(const NkWChar* path, const CMyJsonObj& obj, NkErrorHandle* error) {
  return SaveTree(path, obj.Json(), error);
}

bool NkJsonUtils::SaveJsonFile(const NkWChar* path, const CMyJsonValue& value,
                               NkErrorHandle* error) {
  return SaveTree(path, value.Json(), error);
}

bool NkJsonUtils::SaveJsonText(const NkWChar* path, std::string_view u8text, NkErrorHandle* error) {
  return SaveText(path, u8text, error);
}
