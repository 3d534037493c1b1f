// Lock names of the store's collections. One collection has one name whatever spelling reached
// it: the depot as registered, and "null" for depot and project when the install folder is the
// root (that root ignores the project code).
#pragma once
#include <string>

namespace nkworkspace {

enum class StoreKind { Data, Image, File };

// "norka_" + depot + "_" + project [+ "_" + app] + "_" + kind ("prjData", "prjImage",
// "prjFile"). The arguments are ANSI texts that passed the name rule; app may be NULL.
std::u16string MakePrjLockName(const char* depot, const char* prjCode, const char* app,
                               StoreKind kind);

}  // namespace nkworkspace
