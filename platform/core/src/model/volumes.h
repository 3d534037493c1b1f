// Bounding volumes from their stored JSON ({"region"|"box"|"sphere": [...]}, 3D Tiles units).
#pragma once
#include <string_view>

class CNkBoundingVolume;

namespace nkcore {
CNkBoundingVolume* ParseVolume(std::string_view json);  // +1, NULL when it is not one volume
}
