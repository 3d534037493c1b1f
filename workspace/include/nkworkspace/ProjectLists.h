// Project lists of a folder and of a depot, a depot's screenshot files and a project's layer
// list. Texts are ANSI (folder: UTF-16); JSON answers are UTF-8 texts and picture bytes new
// buffers, all freed with nkFreeMem.
#pragma once
#include "nkfcu/NkTypes.h"

namespace nkworkspace {
// The catalogue "root.json" of the folder with "data" holding its items and one item per
// project file, and "info" {"path", "root"}.
char* GetPrjListW(const NkWChar* folder);
// {"Error":{"ErrorCode":0},"data":[...]} (error 16 when the depot holds no project), with
// "ErrorItems" for files that could not be read.
char* PrjListA(const char* depot, const char* urlPrefix);
// The bytes of a picture file of the depot and *len their count; NULL and *len = 0 when there is
// no such picture; error JSON for NULL arguments or an unknown depot (*len untouched).
char* PrjImageA(const char* depot, const char* file, int* len);
// The project's layer list with its leaf addresses following the Draco settings.
char* PrjLayerA(const char* depot, const char* prj);
}  // namespace nkworkspace
