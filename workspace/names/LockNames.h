// Lock names of the store's collections and of the depot folders, on the frame's one rule for
// lock names; "null" stands for depot and project when the install folder is the root (that root
// ignores the project code).
#pragma once
#include <string>
#include <string_view>

namespace nkworkspace {

enum class StoreKind { Data, Image, File };

// "norka_" + depot + "_" + project [+ "_" + app] + "_" + kind ("prjData", "prjImage",
// "prjFile"). The arguments are ANSI texts that passed the name rule; app may be NULL.
std::u16string MakePrjLockName(const char* depot, const char* prjCode, const char* app,
                               StoreKind kind);

// "nkRPC_" + depot + "_" + folder: the project plans and roam path clips of one depot folder.
std::u16string MakeRpcLockName(std::u16string_view depot, std::u16string_view folder);
// "nkDynLabel_" + depot + "_" + project id: the dynamic annotations of one project.
std::u16string MakeDynLabelLockName(std::u16string_view depot, std::u16string_view projectId);

}  // namespace nkworkspace
