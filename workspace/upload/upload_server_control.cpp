// The upload server is a program of its own; the library only starts it, finds it among this
// user's processes by its program name, reads the port it listens on from /proc and stops it.
// Instances of other users are never reported or signalled.
#include <algorithm>
#include <string>
#include <vector>

#include "answers/Answers.h"
#include "nkcore/process.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsProcess.h"
#include "nkos/NkOsProcessOwner.h"
#include "nkworkspace/UploadServer.h"

namespace nkworkspace {
namespace {

constexpr char16_t kProgram[] = u"ViDuveviZiraVavovi";
constexpr char16_t kSearchName[] = u"VIDUVEVIZIRAVAVOVI";
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kPortWaitMs = 2000;
constexpr uint32_t kExitWaitMs = 2000;

std::vector<uint32_t> OwnInstances(std::u16string_view name, bool ignoreCase) {
  std::vector<uint32_t> pids = nkos::FindProcessesByImageName(name, ignoreCase);
  std::erase_if(pids, [](uint32_t pid) { return !nkos::IsOwnProcess(pid); });
  return pids;
}

bool Contains(const std::vector<uint32_t>& pids, uint32_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

char* PortAnswer(uint16_t port) {
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["Port"] = port;
  return JsonAnswer(answer);
}

char* ProgramError(int code, const char16_t* format, const std::u16string& path, uint32_t error) {
  return ErrorAnswer(code,
                     CNkString::Formatted(format, path.c_str(), static_cast<int>(error), error));
}

}  // namespace

char* UploadLodRun() {
  const std::u16string path = std::u16string(nkGetInstallPath()) + kProgram;
  // One instance serves every caller: a running one is answered, not doubled.
  for (uint32_t pid : OwnInstances(kSearchName, true)) {
    uint16_t port = 0;
    if (nkos::GetProcessListenPort(pid, &port)) return PortAnswer(port);
  }
  uint32_t child = 0;
  if (!nkos::SpawnDetached({nkos::ToOsPath(path), {}, ""}, &child))
    return ProgramError(nkframe::kErrNotFound, u"启动服务程序 %s 失败，错误码%d(0x%X)", path,
                        nkos::GetLastError());
  for (uint32_t waited = 0;;) {
    if (!Contains(OwnInstances(kSearchName, true), child))
      return ErrorAnswer(nkframe::kErrIo,
                         CNkString::Formatted(u"服务程序 %s 启动失败！", path.c_str()));
    uint16_t port = 0;
    if (nkos::GetProcessListenPort(child, &port)) return PortAnswer(port);
    if (waited >= kPortWaitMs) break;
    nkos::Sleep(kPollMs);
    waited += kPollMs;
  }
  return ProgramError(nkframe::kErrNotFound, u"获取服务程序 %s 端口失败，错误码%d(0x%X)", path,
                      nkos::GetLastError());
}

char* UploadLodExit() {
  const std::vector<uint32_t> pids = OwnInstances(kProgram, false);
  bool ok = !pids.empty();
  std::vector<uint32_t> stopped;
  for (uint32_t pid : pids) {
    if (!nkos::TerminateProcess(pid)) {
      ok = false;
      break;
    }
    stopped.push_back(pid);
  }
  // The answer comes once they are gone, so a start right after it finds none of them.
  for (uint32_t waited = 0; waited < kExitWaitMs; waited += kPollMs) {
    const std::vector<uint32_t> left = OwnInstances(kProgram, false);
    if (std::none_of(stopped.begin(), stopped.end(),
                     [&](uint32_t pid) { return Contains(left, pid); }))
      break;
    nkos::Sleep(kPollMs);
  }
  if (!ok) return ErrorAnswer(nkframe::kErrNotFound, u"退出进程失败");
  return SuccessAnswer();
}

}  // namespace nkworkspace
