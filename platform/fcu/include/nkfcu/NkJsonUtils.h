// Whole JSON files: read (UTF-8, UTF-16 with BOM, GBK) and written atomically as UTF-8.
#pragma once
#include "nkfcu/NkJson.h"

struct NKFCU_API NkJsonUtils {
  static bool ReadJsonFile(const NkWChar* path, CMyJsonObj& obj, NkErrorHandle* error = nullptr);
  static bool ReadJsonFileEx(const NkWChar* path, CMyJsonValue& value,
                             NkErrorHandle* error = nullptr);
  static bool SaveJsonFile(const NkWChar* path, const CMyJsonObj& obj,
                           NkErrorHandle* error = nullptr);
  static bool SaveJsonFile(const NkWChar* path, const CMyJsonValue& value,
                           NkErrorHandle* error = nullptr);
};
