// OS layer: dynamic modules.
#pragma once
#include <string>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace nkos {
NKFCU_API void* LoadModule(std::string_view path);  // dlopen(RTLD_NOW | RTLD_LOCAL); never unloaded
NKFCU_API void* GetModuleSymbol(void* module, const char* name);
NKFCU_API std::string ModuleFolderOf(const void* address);  // folder ending "/", "" when unknown
}  // namespace nkos
