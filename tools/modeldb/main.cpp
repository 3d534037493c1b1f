// nkmodeldb: makes and checks model databases for the demo host, the tests and the benchmarks.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"

namespace {

// Runs one command per process: the first argument picks a handler, and the handler's return value
// becomes the exit status. Arguments from index 2 on go through ParseArgs, together with the
// command's list of bare option names. An exception thrown during parsing or inside a command ends
// as one line on stderr and status 1, while a missing or unknown command prints the usage text and
// gives 2.
const char kUsage[] =
    "usage: nkmodeldb COMMAND ...\n"
    "  create DB [--coordsys WGS84|CGCS2000|XIAN80|BEIJING54|a,1/f] [--cm D --fe M --fn M --k F]\n"
    "  city DB --buildings N [--seed S] [--center LON,LAT] [--textures K] [--trees] [--roads]\n"
    "          [--pois] [--compiled] [--simplified] [--matmode-share P]\n"
    "  import DB FILE... --class TYPE [--typename T] [--set ID] [--per file|node] [--attrs CSV]\n"
    "          [--max-objects N]\n"
    "  check DB\n"
    "  dump-model DB --class TYPE --obj ID [--column MODEL|SIMPMODEL|COMPMODEL] -o OUT.glb\n"
    "  pack DB | unpack DB\n"
    "  registry add-token|add-source|add-depot ... [--home DIR]\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string cmd = argv[1];
  try {
    using namespace nkmodeldb;
    if (cmd == "create") return CmdCreate(ParseArgs(argc, argv, 2, {}));
    if (cmd == "city")
      return CmdCity(
          ParseArgs(argc, argv, 2, {"trees", "roads", "pois", "compiled", "simplified"}));
    if (cmd == "import") return CmdImport(ParseArgs(argc, argv, 2, {}));
    if (cmd == "check") return CmdCheck(ParseArgs(argc, argv, 2, {}));
    if (cmd == "dump-model") return CmdDumpModel(ParseArgs(argc, argv, 2, {}));
    // Both directions share one handler; the last argument selects them, 1 to pack and 0 to
    // unpack.
    if (cmd == "pack") return CmdPack(ParseArgs(argc, argv, 2, {}), 1);
    if (cmd == "unpack") return CmdPack(ParseArgs(argc, argv, 2, {}), 0);
    if (cmd == "registry") return CmdRegistry(ParseArgs(argc, argv, 2, {"admin", "stdin"}));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nkmodeldb %s: %s\n", cmd.c_str(), e.what());
    return 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
