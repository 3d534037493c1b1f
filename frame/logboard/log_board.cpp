// The process's log board: made on first use with its two names from one tick count, the
// heartbeat that tells the monitor the host is alive, and the monitor program itself. Two hosts
// started in the same millisecond, or names left by a crashed host, make a name exist already;
// the board then takes the next tick value for both names. When no board can be made, a private
// block of the same layout keeps the exports answering and no monitor is started.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nkcore/process.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/LogBoard.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsProcess.h"
#include "nkos/NkOsShm.h"

namespace nkframe {
namespace {
constexpr uint32_t kAlreadyExists = 183;
constexpr int kNameAttempts = 16;

struct ProcessBoard {
  std::unique_ptr<nkos::SharedMemory> shared;
  std::unique_ptr<uint8_t[]> privateBlock;  // only when no shared board could be made
  char boardName[32] = {};
  char heartbeatName[32] = {};
  std::unique_ptr<LogSlots> slots;
};

void MakeNames(ProcessBoard& b, uint32_t tick) {
  std::snprintf(b.boardName, sizeof b.boardName, "nkqrvLog%X", tick);
  std::snprintf(b.heartbeatName, sizeof b.heartbeatName, "nkqrvHBE%X", tick);
}

bool CreateShared(ProcessBoard& b) {
  const uint32_t tick = nkos::GetTickCount();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    MakeNames(b, tick + static_cast<uint32_t>(attempt));
    // Created signalled, as the heartbeat event starts.
    std::unique_ptr<nkos::NamedSemaphore> heartbeat =
        nkos::NamedSemaphore::Create(b.heartbeatName, true);
    if (!heartbeat) {
      if (nkos::GetLastError() == kAlreadyExists) continue;
      return false;
    }
    b.shared = nkos::SharedMemory::Create(b.boardName, kLogBoardBytes);
    if (b.shared) return true;
    const uint32_t error = nkos::GetLastError();
    heartbeat.reset();
    nkos::NamedSemaphore::Unlink(b.heartbeatName);
    if (error != kAlreadyExists) return false;
  }
  return false;
}

void StartMonitor(const ProcessBoard& b) {
  std::string program = nkos::ToOsPath(nkGetInstallPath()) + "NorkaMonitor";
  std::string names = std::string(b.boardName) + "," + b.heartbeatName;
  if (!nkos::SpawnDetached({program, {names}, ""}))
    nkos::DebugOutput("log board: cannot start " + program + ", error " +
                      std::to_string(nkos::GetLastError()));
}

ProcessBoard* StartBoard() {
  auto* b = new ProcessBoard;  // never destroyed: the board lives as long as the process
  if (CreateShared(*b)) {
    nkos::StartHeartbeat(b->heartbeatName, kLogHeartbeatMs);
    nkos::UnlinkAtExit(b->boardName, b->heartbeatName);
    b->slots = std::make_unique<LogSlots>(static_cast<uint8_t*>(b->shared->Data()));
    StartMonitor(*b);
  } else {
    nkos::DebugOutput("log board: no shared board " + std::string(b->boardName) + ", error " +
                      std::to_string(nkos::GetLastError()) + "; the board stays private");
    b->privateBlock = std::make_unique<uint8_t[]>(kLogBoardBytes);
    b->slots = std::make_unique<LogSlots>(b->privateBlock.get());
  }
  return b;
}

// Latecomers wait for the first caller inside the static's initialisation.
ProcessBoard& TheBoard() {
  static ProcessBoard* board = StartBoard();
  return *board;
}
}  // namespace

char* GetLogParam() {
  ProcessBoard& b = TheBoard();
  auto* text = static_cast<char*>(NkAnswerAlloc(64));
  std::memset(text, 0, 64);
  b.slots->Locked([&] { std::snprintf(text, 64, "%s,%s", b.boardName, b.heartbeatName); });
  return text;
}

uint32_t AddLog(const char* text) {
  return TheBoard().slots->Add(text);
}

void RemoveLog(uint32_t id) {
  TheBoard().slots->Remove(id);
}

void RemoveAllLog() {
  TheBoard().slots->RemoveAll();
}
}  // namespace nkframe
