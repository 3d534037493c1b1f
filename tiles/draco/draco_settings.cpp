// The Draco settings of "norka.ini", kept between readings. Each kept value is one relaxed
// atomic: concurrent builds may read and store them without a lock.
#include <atomic>

#include "draco/DracoCompression.h"
#include "nkcore/process.h"
#include "nkos/NkOsIni.h"

namespace nktiles {
namespace {

struct Setting {
  const NkWChar* key;
  uint32_t defaultValue;
  uint32_t maxValue;
};
constexpr Setting kSettings[4] = {
    {u"POSITION", 15, 29}, {u"UV", 12, 29}, {u"NORMAL", 10, 29}, {u"SPEED", 7, 9}};

}  // namespace

// Read by the compression step (compress_primitives.cpp).
std::atomic<uint32_t> g_dracoKept[4] = {15, 12, 10, 7};
std::atomic<uint32_t> g_dracoLastReading{0};
std::atomic<bool> g_dracoSettingsRead{false};

void ReadDracoSettings(uint32_t* position, uint32_t* uv, uint32_t* normal, uint32_t* speed,
                       uint32_t now) {
  g_dracoLastReading.store(now, std::memory_order_relaxed);
  const CNkString ini = CNkString(nkGetInstallPath()) + u"norka.ini";
  uint32_t* const out[4] = {position, uv, normal, speed};
  for (int i = 0; i < 4; ++i) {
    uint32_t v = nkos::GetPrivateProfileIntW(
        u"DRACO", kSettings[i].key, static_cast<int32_t>(kSettings[i].defaultValue), ini.c_str());
    if (v > kSettings[i].maxValue) v = kSettings[i].defaultValue;
    g_dracoKept[i].store(v, std::memory_order_relaxed);
    if (out[i] != nullptr) *out[i] = v;
  }
  g_dracoSettingsRead.store(true, std::memory_order_relaxed);
}

}  // namespace nktiles
