// Lock names of the store's collections. One collection has one name whatever spelling reached
// it: the depot as registered, and "null" for depot and project when the install folder is the
// root (that root ignores the project code).
#pragma once
#include <string>
#include <string_view>

namespace nkworkspace {

enum class StoreKind { Data, Image, File };

// "norka_" + depot + "_" + project [+ "_" + app] + "_" + kind ("prjData", "prjImage",
// "prjFile"). The arguments are ANSI texts that passed the name rule; app may be NULL.
std::u16string MakePrjLockName(const char* depot, const char* prjCode, const char* app,
                               StoreKind kind);

// The registered spelling of a depot (lookups ignore case, lock names do not); the name as given
// when the registry does not know it.
std::u16string CanonicalDepotName(std::u16string_view depot);
// A folder part of a lock name: every "/" as "\", repeated and trailing separators dropped, so
// "a/b", "a\b" and "a//b/" name one folder.
std::u16string CanonicalFolderName(std::u16string_view folder);
// "nkRPC_" + depot + "_" + folder: the project plans and roam path clips of one depot folder.
std::u16string MakeRpcLockName(std::u16string_view depot, std::u16string_view folder);
// "nkDynLabel_" + depot + "_" + project id: the dynamic annotations of one project.
std::u16string MakeDynLabelLockName(std::u16string_view depot, std::u16string_view projectId);

}  // namespace nkworkspace
