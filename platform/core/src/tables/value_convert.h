// Reading a stored value as the type a caller asks: SQLite's storage class x the asked type.
#pragma once
#include <cstdint>
#include <string>

#include "tables/table_state.h"

namespace nkcore {
bool ToInt32(const Value& v, int32_t& out);  // INTEGER within int32; REAL truncated; whole-int TEXT
bool ToDouble(const Value& v, double& out);  // INTEGER, REAL; TEXT that is wholly a number
bool ToText(const Value& v, std::string& utf8);  // INTEGER decimal; REAL shortest round trip; TEXT
std::string RealText(double d);
}  // namespace nkcore
