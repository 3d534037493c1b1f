// NorkaMonitor: watches the log board of a host process. It opens the board's shared memory
// read-only and the host's heartbeat semaphore, and once a second copies the board; when the
// copy changed it prints the live slots and rewrites log/NorkaMonitor-<board name>.txt in the
// install folder. When the heartbeat has not come for 30 s (three beats) or the host (its parent)
// is gone, it says so, removes both names and exits.
//
//   NorkaMonitor <board name>,<heartbeat name>          watch (how the library starts it)
//   NorkaMonitor --print <board name>,<heartbeat name>  print the board once; removes nothing
//   NorkaMonitor --gone-after <ms> <names>              watch with another heartbeat limit
// Exit: 0 done, 1 usage, 2 no board.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramFolder.h"
#include "board_reader.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsShm.h"
#include "parent_process.h"

namespace {
constexpr uint64_t kDefaultGoneAfterMs = 30000;

struct Options {
  bool print = false;
  uint64_t goneAfterMs = kDefaultGoneAfterMs;
  std::string boardName;
  std::string heartbeatName;
};

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<Options> ParseArgs(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--print") {
      o.print = true;
    } else if (a == "--gone-after" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long long ms = std::strtoull(argv[++i], &end, 10);
      if (end == argv[i] || *end != 0 || ms == 0) return std::nullopt;
      o.goneAfterMs = ms;
    } else {
      break;
    }
  }
  if (i + 1 != argc) return std::nullopt;
  std::string_view names = argv[i];
  size_t comma = names.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  o.boardName = std::string(names.substr(0, comma));
  o.heartbeatName = std::string(names.substr(comma + 1));
  if (!ValidName(o.boardName) || !ValidName(o.heartbeatName)) return std::nullopt;
  return o;
}

void PrintBoard(const std::string& boardName, const std::vector<nkboard::Slot>& slots,
                const std::string& text) {
  std::printf("NorkaMonitor %s: %zu live slot%s\n", boardName.c_str(), slots.size(),
              slots.size() == 1 ? "" : "s");
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int Watch(const Options& o, const nkos::SharedMemory& board) {
  std::unique_ptr<nkos::NamedSemaphore> heartbeat = nkos::NamedSemaphore::Open(o.heartbeatName);
  if (!heartbeat) {
    std::fprintf(stderr, "NorkaMonitor: no heartbeat %s\n", o.heartbeatName.c_str());
    return 2;
  }
  const std::string folder = InstallFolder();
  const std::string snapshotPath =
      folder.empty() ? "" : folder + "log/NorkaMonitor-" + o.boardName + ".txt";
  if (!folder.empty()) nkos::MakeDirs(folder + "log");

  const int64_t parent = ParentProcessId();
  std::vector<uint8_t> copy(nkboard::kBoardBytes);
  std::optional<std::string> last;
  uint64_t lastBeat = nkos::GetTickCount64();
  for (;;) {
    if (heartbeat->Wait(1000)) lastBeat = nkos::GetTickCount64();
    std::memcpy(copy.data(), board.Data(), copy.size());
    std::vector<nkboard::Slot> slots = nkboard::LiveSlots(copy.data());
    std::string text = nkboard::SnapshotText(slots);
    if (!last || *last != text) {
      PrintBoard(o.boardName, slots, text);
      if (!snapshotPath.empty() &&
          !nkos::WriteFileAtomic(snapshotPath, text.data(), text.size(), false)) {
        std::fprintf(stderr, "NorkaMonitor: cannot write %s (error %u)\n", snapshotPath.c_str(),
                     nkos::GetLastError());
      }
      last = std::move(text);
    }
    const uint64_t silent = nkos::GetTickCount64() - lastBeat;
    const bool orphaned = ParentProcessId() != parent;
    if (silent >= o.goneAfterMs || orphaned) {
      std::printf("NorkaMonitor %s: %s; the host is gone\n", o.boardName.c_str(),
                  orphaned ? "the host process ended" : "the heartbeat stopped");
      std::fflush(stdout);
      nkos::SharedMemory::Unlink(o.boardName);
      nkos::NamedSemaphore::Unlink(o.heartbeatName);
      return 0;
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> o = ParseArgs(argc, argv);
  if (!o) {
    std::fprintf(
        stderr,
        "usage: NorkaMonitor [--print] [--gone-after <ms>] <board name>,<heartbeat name>\n");
    return 1;
  }
  std::unique_ptr<nkos::SharedMemory> board = nkos::SharedMemory::Open(o->boardName, true);
  if (!board || !nkboard::HeaderValid(static_cast<const uint8_t*>(board->Data()), board->Size())) {
    std::fprintf(stderr, "NorkaMonitor: no log board %s\n", o->boardName.c_str());
    return 2;
  }
  if (o->print) {
    std::vector<uint8_t> copy(nkboard::kBoardBytes);
    std::memcpy(copy.data(), board->Data(), copy.size());
    std::vector<nkboard::Slot> slots = nkboard::LiveSlots(copy.data());
    PrintBoard(o->boardName, slots, nkboard::SnapshotText(slots));
    return 0;
  }
  return Watch(*o, *board);
}
