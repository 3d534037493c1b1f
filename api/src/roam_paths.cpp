// Export shims of the roam path clips and the road-axis roam paths.
#include "ExportShim.h"
#include "nkworkspace/RoamPaths.h"
#include "norka/nk_roam_paths.h"

using namespace nkapi;

extern "C" {

// Reads, lists, saves and loads roam path clips, and reads the roam path of a named line, through
// nkworkspace. Every call is placed by depot and folder; the clip calls add an ok flag, which the
// line call lacks. The W forms convert their text with AnsiArg and call the A forms, each inside
// its own Shim. No state is kept here between a save and a later load.
NORKA_API char* nkGetRoamPathClipA(const char* depot, const char* folder, int32_t clipId,
                                   bool* ok) {
  // ok is handed on as it came, with no condition in front; writing it is left to GetRoamPathClip.
  return Shim("nkGetRoamPathClipA", kNoText,
              [&] { return nkworkspace::GetRoamPathClip(depot, folder, clipId, ok); });
}

NORKA_API char* nkGetRoamPathClipW(const NkWChar* depot, const NkWChar* folder, int32_t clipId,
                                   bool* ok) {
  // clipId and ok need no conversion, so they reach nkworkspace with the values the caller gave.
  return Shim("nkGetRoamPathClipW", kNoText,
              [&] { return nkGetRoamPathClipA(AnsiArg(depot), AnsiArg(folder), clipId, ok); });
}

NORKA_API char* nkGetRoamPathClipsListA(const char* depot, const char* folder, bool* ok) {
  return Shim("nkGetRoamPathClipsListA", kNoText,
              [&] { return nkworkspace::GetRoamPathClipsList(depot, folder, ok); });
}

NORKA_API char* nkGetRoamPathClipsListW(const NkWChar* depot, const NkWChar* folder, bool* ok) {
  // Temporaries made by the two AnsiArg calls last until nkGetRoamPathClipsListA has returned,
  // which is as long as the text is needed here.
  return Shim("nkGetRoamPathClipsListW", kNoText,
              [&] { return nkGetRoamPathClipsListA(AnsiArg(depot), AnsiArg(folder), ok); });
}

NORKA_API char* nkSaveRoamPathClipsA(const char* depot, const char* folder, const char* clips,
                                     bool* ok) {
  return Shim("nkSaveRoamPathClipsA", kNoText,
              [&] { return nkworkspace::SaveRoamPathClips(depot, folder, clips, ok); });
}

NORKA_API char* nkSaveRoamPathClipsW(const NkWChar* depot, const NkWChar* folder,
                                     const NkWChar* clips, bool* ok) {
  return Shim("nkSaveRoamPathClipsW", kNoText, [&] {
    return nkSaveRoamPathClipsA(AnsiArg(depot), AnsiArg(folder), AnsiArg(clips), ok);
  });
}

NORKA_API char* nkLoadRoamPathClipsA(const char* depot, const char* folder, bool* ok) {
  return Shim("nkLoadRoamPathClipsA", kNoText,
              [&] { return nkworkspace::LoadRoamPathClips(depot, folder, ok); });
}

NORKA_API char* nkLoadRoamPathClipsW(const NkWChar* depot, const NkWChar* folder, bool* ok) {
  return Shim("nkLoadRoamPathClipsW", kNoText,
              [&] { return nkLoadRoamPathClipsA(AnsiArg(depot), AnsiArg(folder), ok); });
}

NORKA_API char* nkGetRoamPathInfoA(const char* depot, const char* folder, const char* lineName) {
  return Shim("nkGetRoamPathInfoA", kNoText,
              [&] { return nkworkspace::GetRoamPathInfo(depot, folder, lineName); });
}

NORKA_API char* nkGetRoamPathInfoW(const NkWChar* depot, const NkWChar* folder,
                                   const NkWChar* lineName) {
  return Shim("nkGetRoamPathInfoW", kNoText, [&] {
    // With no ok flag in this call, the returned pointer is all that the caller gets to judge the
    // result by.
    return nkGetRoamPathInfoA(AnsiArg(depot), AnsiArg(folder), AnsiArg(lineName));
  });
}

}  // extern "C"
