// Basic types of the foundation layer: the UTF-16 unit, error handles, export visibility.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nkfcu/NkHostApi.h"

#define NKFCU_LOCAL __attribute__((visibility("hidden")))
