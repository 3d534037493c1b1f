// Roam paths of a depot folder: the client's clips document depot/folder/pathclip/clips.json,
// stored as sent and read back whole, as a list or one clip; and road-axis paths, the "axis"
// polyline of depot/folder/axis/<line>.czml with directions and the default speed. Texts are
// ANSI; answers UTF-8 JSON for nkFreeMem; *ok (when not NULL) is cleared first.
#pragma once
#include <cstdint>

namespace nkworkspace {
// *ok set when a clip of that id was found.
char* GetRoamPathClip(const char* depot, const char* folder, int32_t clipId, bool* ok);
char* GetRoamPathClipsList(const char* depot, const char* folder, bool* ok);
// clips: the whole document, stored byte for byte up to its NUL; NULL or "" removes it. *ok set
// when the file was written or removed.
char* SaveRoamPathClips(const char* depot, const char* folder, const char* clips, bool* ok);
char* LoadRoamPathClips(const char* depot, const char* folder, bool* ok);
char* GetRoamPathInfo(const char* depot, const char* folder, const char* lineName);
}  // namespace nkworkspace
