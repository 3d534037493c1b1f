// Binding the host's port: SO_REUSEADDR only (a restart may bind while old connections linger in
// TIME_WAIT; Linux still refuses a second listener on the same address).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ListenSocket.h"

namespace nkhost {

int OpenListenSocket(int port, int& boundPort, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 1024) != 0) {
    const int e = errno;
    close(fd);
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
            (e == EADDRINUSE ? std::string("the port is already in use (another host runs there?)")
                             : std::string(std::strerror(e)));
    return -1;
  }
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  boundPort = ntohs(address.sin_port);
  return fd;
}

}  // namespace nkhost
