// Whole JSON files: read (UTF-8, UTF-16 with BOM, GBK) and written atomically as UTF-8.
#pragma once
#include <string_view>

#include "nkfcu/NkJson.h"

struct NKFCU_API NkJsonUtils {
  static bool ReadJsonFile(const NkWChar* path, CMyJsonObj& obj, NkErrorHandle* error = nullptr);
  static bool ReadJsonFileEx(const NkWChar* path, CMyJsonValue& value,
                             NkErrorHandle* error = nullptr);
  static bool SaveJsonFile(const NkWChar* path, const CMyJsonObj& obj,
                           NkErrorHandle* error = nullptr);
  static bool SaveJsonFile(const NkWChar* path, const CMyJsonValue& value,
                           NkErrorHandle* error = nullptr);
  // JSON text already written with the writers of NkJson.h, saved as SaveJsonFile saves a tree.
  static bool SaveJsonText(const NkWChar* path, std::string_view u8text,
                           NkErrorHandle* error = nullptr);
};
