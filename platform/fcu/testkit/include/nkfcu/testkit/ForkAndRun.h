// Child processes for cross-process tests: run a function in a forked child and get its exit
// status, or keep the child running and talk to it over two pipes (one byte per message).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace nktest {
// Runs fn in a forked child and answers its exit status: fn's answer (0..255), 128 + signal when
// the child was killed, 125 when fn threw, -1 when fork failed. The child ends with _exit, so it
// runs no exit handlers or static destructors of the test binary.
int ForkAndRun(const std::function<int()>& fn);

// A forked child that runs while the test acts on it. In the child, fn gets this object to talk
// to the parent; in the parent the constructor returns at once.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int(ChildProcess&)>& fn);
  ~ChildProcess();  // SIGKILLs and reaps the child when it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }

  // Child side.
  void SendToParent(char message);
  bool ReceiveFromParent(uint32_t timeoutMs, char* message = nullptr);
  // Parent side.
  void SendToChild(char message);
  bool ReceiveFromChild(uint32_t timeoutMs, char* message = nullptr);
  void Kill(int signal);
  int Wait();  // exit status as ForkAndRun answers it; -1 once already waited for

 private:
  pid_t m_pid = -1;
  int m_toParent[2] = {-1, -1};
  int m_toChild[2] = {-1, -1};
};
}  // namespace nktest
