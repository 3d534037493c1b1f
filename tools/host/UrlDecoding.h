// Percent-decoding of URL paths and form fields.
#pragma once
#include <string>

namespace nkhost {

// Decodes %XX escapes; false for a bad escape or an encoded NUL.
bool DecodePercent(const std::string& in, std::string& out);

}  // namespace nkhost
