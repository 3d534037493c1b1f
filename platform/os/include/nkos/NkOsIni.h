// OS layer: integer values of ini files.
#pragma once
#include "nkfcu/NkTypes.h"

namespace nkos {
NKFCU_API uint32_t GetPrivateProfileIntW(const NkWChar* section, const NkWChar* key,
                                         int32_t defaultValue, const NkWChar* path);
}
