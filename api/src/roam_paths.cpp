// Export shims of the roam path clips and the road-axis roam paths.
#include "nkframe/ExportFrame.h"
#include "nkworkspace/RoamPaths.h"
#include "norka/nk_roam_paths.h"

using nkframe::AnsiArg;
using nkframe::Guarded;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkGetRoamPathClipA(const char* depot, const char* folder, int32_t clipId,
                                   bool* ok) {
  return Guarded("nkGetRoamPathClipA", kNoText,
                 [&] { return nkworkspace::GetRoamPathClip(depot, folder, clipId, ok); });
}

NORKA_API char* nkGetRoamPathClipW(const NkWChar* depot, const NkWChar* folder, int32_t clipId,
                                   bool* ok) {
  return Guarded("nkGetRoamPathClipW", kNoText,
                 [&] { return nkGetRoamPathClipA(AnsiArg(depot), AnsiArg(folder), clipId, ok); });
}

NORKA_API char* nkGetRoamPathClipsListA(const char* depot, const char* folder, bool* ok) {
  return Guarded("nkGetRoamPathClipsListA", kNoText,
                 [&] { return nkworkspace::GetRoamPathClipsList(depot, folder, ok); });
}

NORKA_API char* nkGetRoamPathClipsListW(const NkWChar* depot, const NkWChar* folder, bool* ok) {
  return Guarded("nkGetRoamPathClipsListW", kNoText,
                 [&] { return nkGetRoamPathClipsListA(AnsiArg(depot), AnsiArg(folder), ok); });
}

NORKA_API char* nkSaveRoamPathClipsA(const char* depot, const char* folder, const char* clips,
                                     bool* ok) {
  return Guarded("nkSaveRoamPathClipsA", kNoText,
                 [&] { return nkworkspace::SaveRoamPathClips(depot, folder, clips, ok); });
}

NORKA_API char* nkSaveRoamPathClipsW(const NkWChar* depot, const NkWChar* folder,
                                     const NkWChar* clips, bool* ok) {
  return Guarded("nkSaveRoamPathClipsW", kNoText, [&] {
    return nkSaveRoamPathClipsA(AnsiArg(depot), AnsiArg(folder), AnsiArg(clips), ok);
  });
}

NORKA_API char* nkLoadRoamPathClipsA(const char* depot, const char* folder, bool* ok) {
  return Guarded("nkLoadRoamPathClipsA", kNoText,
                 [&] { return nkworkspace::LoadRoamPathClips(depot, folder, ok); });
}

NORKA_API char* nkLoadRoamPathClipsW(const NkWChar* depot, const NkWChar* folder, bool* ok) {
  return Guarded("nkLoadRoamPathClipsW", kNoText,
                 [&] { return nkLoadRoamPathClipsA(AnsiArg(depot), AnsiArg(folder), ok); });
}

NORKA_API char* nkGetRoamPathInfoA(const char* depot, const char* folder, const char* lineName) {
  return Guarded("nkGetRoamPathInfoA", kNoText,
                 [&] { return nkworkspace::GetRoamPathInfo(depot, folder, lineName); });
}

NORKA_API char* nkGetRoamPathInfoW(const NkWChar* depot, const NkWChar* folder,
                                   const NkWChar* lineName) {
  return Guarded("nkGetRoamPathInfoW", kNoText, [&] {
    return nkGetRoamPathInfoA(AnsiArg(depot), AnsiArg(folder), AnsiArg(lineName));
  });
}

}  // extern "C"
