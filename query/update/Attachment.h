// An attachment: the file of a temporary upload wrapped for a blob field. Little-endian layout:
// "NKFI", u32 version 1, u32 description bytes, u32 content bytes, the description
// {"SrcName":..,"MimeType":..} as compact JSON in the ANSI code page (no NUL), the file's bytes.
#pragma once
#include <cstdint>

#include "common/Failure.h"
#include "nkcore/table.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
// The number in front of the "_" of a file id: white space trimmed at both ends, an optional "-",
// then digits only (at least one).
bool ParseTempFileNumber(const CNkString& text, int32_t& number);
// The attachment blob made by the table from the upload a file id names; empty when the value is
// no file id of a registered upload whose file can be read whole.
CNkRef<CNkBlob> LoadBlobFromTempFile(CNkTable* table, const Json& value);
}  // namespace nkquery
