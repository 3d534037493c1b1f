// Forked children for the cross-process tests of locks, gates and shared memory.
#include "nkfcu/testkit/ForkAndRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace nktest {
namespace {
// Runs test code in forked children and turns their wait status into one number. ForkAndRun blocks
// until the child ends, while ChildProcess sets up a pipe for each direction and leaves the parent
// free to exchange bytes, kill or wait. Both enter the child through RunInChild, which never
// returns, so the child cannot run on into the parent's test. A positive m_pid marks a child that
// is not yet reaped.
int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, 0);
    if (got == pid) return StatusToCode(status);
    // A signal handler may interrupt the wait; only other errors give up.
    if (got < 0 && errno != EINTR) return -1;
  }
}

// An exception must not climb into the forked copy of the test runner, so it ends here as 125.
// Only the low eight bits of the code survive: 256 ends as 0.
[[noreturn]] void RunInChild(const std::function<int()>& fn) {
  int code = 125;
  try {
    code = fn();
  } catch (...) {
    code = 125;
  }
  ::_exit(code & 0xFF);
}

void CloseBoth(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
}

void SendByte(int fd, char message) {
  while (::write(fd, &message, 1) < 0 && errno == EINTR) {
  }
}

bool ReceiveByte(int fd, uint32_t timeoutMs, char* message) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  char c = 0;
  // When the other side has closed its end, poll reports ready and read gives 0, so the answer is
  // false.
  if (::read(fd, &c, 1) != 1) return false;
  if (message != nullptr) *message = c;
  return true;
}
}  // namespace

int ForkAndRun(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) RunInChild(fn);
  return WaitForChild(pid);
}

ChildProcess::ChildProcess(const std::function<int(ChildProcess&)>& fn) {
  if (::pipe2(m_toParent, O_CLOEXEC) != 0) return;
  if (::pipe2(m_toChild, O_CLOEXEC) != 0) {
    CloseBoth(m_toParent);
    return;
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    ::close(m_toParent[0]);
    ::close(m_toChild[1]);
    // Holding a copy of the peer's write end would hide the end of the pipe from this process. In
    // the child m_pid is 0, so Kill does nothing there.
    m_toParent[0] = m_toChild[1] = -1;
    RunInChild([&] { return fn(*this); });
  }
  // Parent (or a failed fork): keep only our ends.
  ::close(m_toParent[1]);
  ::close(m_toChild[0]);
  m_toParent[1] = m_toChild[0] = -1;
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    WaitForChild(m_pid);
  }
  CloseBoth(m_toParent);
  CloseBoth(m_toChild);
}

void ChildProcess::SendToParent(char message) {
  SendByte(m_toParent[1], message);
}

bool ChildProcess::ReceiveFromParent(uint32_t timeoutMs, char* message) {
  return ReceiveByte(m_toChild[0], timeoutMs, message);
}

void ChildProcess::SendToChild(char message) {
  SendByte(m_toChild[1], message);
}

bool ChildProcess::ReceiveFromChild(uint32_t timeoutMs, char* message) {
  return ReceiveByte(m_toParent[0], timeoutMs, message);
}

void ChildProcess::Kill(int signal) {
  if (m_pid > 0) ::kill(m_pid, signal);
}

int ChildProcess::Wait() {
  if (m_pid <= 0) return -1;
  const int code = WaitForChild(m_pid);
  // The system may reuse a reaped pid; clearing it keeps Kill and the destructor off a stranger.
  m_pid = -1;
  return code;
}
}  // namespace nktest
