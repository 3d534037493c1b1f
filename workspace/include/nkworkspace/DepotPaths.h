// Depot folders, depot definitions and the tile-cache folder as new ANSI texts (nkFreeMem);
// NULL for a NULL or unknown name. Nothing here logs or answers error JSON.
#pragma once

namespace nkworkspace {
// Depot folder + prj + "/", with the depot resolved with one reload; NULL for NULL or empty
// arguments and for a prj that would leave the depot folder.
char* GetDepotPrjPath(const char* depot, const char* prj);
char* GetDepotPathA(const char* depot);  // plain lookup
char* GetDepotDefA(const char* depot);   // the registry's text unchanged
char* GetCachePathA();
}  // namespace nkworkspace
