// Checking one new attribute value against its registry field and setting it into the row.
#pragma once
#include "common/Failure.h"
#include "nkcore/dataclass.h"

namespace nkquery {
// False with the message to answer under code 5 (empty for a blob value that names no usable
// upload). Nothing is written to the database here.
bool ApplyAttrValue(CNkGeoClass* geoClass, CNkGeoRow* row, const CNkFieldCollection* fields,
                    const std::string& fieldName, const Json& value, CNkString& message);
}  // namespace nkquery
