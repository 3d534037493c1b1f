// Private to NorkaFCU: the JSON writer's answer form, used by the model and the error JSON.
#pragma once
#include <nlohmann/json.hpp>

namespace nkjson {
// The compact text of v in one malloc'd, NUL-terminated buffer (freed with nkFreeMem).
char* WriteJsonAnswer(const nlohmann::ordered_json& v);
}  // namespace nkjson
