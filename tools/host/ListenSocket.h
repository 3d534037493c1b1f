// The host's listening socket on 127.0.0.1.
#pragma once
#include <string>

namespace nkhost {

// A non-blocking socket listening on 127.0.0.1:port (0 picks a free port); -1 with a message when
// the port cannot be had. SO_REUSEPORT is never set: a second host on a busy port must fail, not
// share the port and answer at random.
int OpenListenSocket(int port, int& boundPort, std::string& error);

}  // namespace nkhost
