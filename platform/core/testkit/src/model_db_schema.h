// The SQL of a model database, schema version 1, as the tool and the fixtures write it.
#pragma once
#include <string>

namespace nktest::detail {
extern const char* const kModelSchema;  // the fixed tables
std::string SetTablesSql(const std::string& tileset, const std::string& block,
                         const std::string& material);
std::string TextureTableSql(bool withKtx);
}  // namespace nktest::detail
