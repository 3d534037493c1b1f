// Commands that wait for the model-database writer of the test kit.
#include <stdexcept>

#include "commands.h"

namespace nkmodeldb {

int CmdCreate(const Args&) {
  throw std::runtime_error("not built yet: needs ModelDbBuilder");
}
int CmdCity(const Args&) {
  throw std::runtime_error("not built yet: needs ModelDbBuilder");
}
int CmdImport(const Args&) {
  throw std::runtime_error("not built yet: needs ModelDbBuilder");
}

}  // namespace nkmodeldb
