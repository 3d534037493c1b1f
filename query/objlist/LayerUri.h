// What the leaf URL of a layer names: the data source (a package ".nkx", or a layer database
// ".nkd" directly inside one) and the geo class of its root tileset "<set>_<class>_<tile>.json".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nkquery {
// The URL lower-cased with "\" read as "/"; it must hold ".nkx/" after its first character with
// a "/" before it. The data source is the path component ending ".nkx", followed by "/" and the
// next component when that one ends ".nkd".
bool ExtractDepotRelName(std::u16string_view url, std::u16string& dataSource);
// The file name after the last "/" (or "\"), up to ".json" after at least one character, split
// at "_" into exactly three parts; the second, decimal, is the class id (the first is 0 when it
// is no number).
bool ParseLayerUriName(std::u16string_view url, int32_t& first, int32_t& classId);
}  // namespace nkquery
