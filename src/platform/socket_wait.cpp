/*
 * Polls a single socket with WSAPoll on Windows and poll elsewhere.
 */
#include "platform/socket_wait.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <poll.h>

#include <cerrno>
#endif

namespace SocketWait {

bool readable(qintptr socket, int ms) {
#ifdef Q_OS_WIN
  WSAPOLLFD p{};
  p.fd = SOCKET(socket);
  p.events = POLLRDNORM;
  return WSAPoll(&p, 1, ms < 0 ? -1 : ms) != 0;
#else
  pollfd p{};
  p.fd = int(socket);
  p.events = POLLIN;
  int n;
  // Retries after a signal, since its -1 would otherwise pass the test below as readable.
  do {
    n = ::poll(&p, 1, ms < 0 ? -1 : ms);
  } while (n < 0 && errno == EINTR);
  // an error is the reader's to find
  return n != 0;
#endif
}

}  // namespace SocketWait
