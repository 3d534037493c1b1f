// The install folder as the programs find it without linking the core: NORKA_HOME when set (a
// started program inherits the host's environment), else the folder of this program; it ends
// with "/", and is empty when neither can be read.
#pragma once
#include <string>

std::string InstallFolder();
