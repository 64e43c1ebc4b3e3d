/*
 * Writes loop until every byte is out: EINTR retries, a descriptor that would block waits in poll
 * for POLLOUT, and any other failure stops the loop.
 */
#include "process/descriptor.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

void WaitForDescriptor(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  // Timeout -1 waits without limit; a poll error other than EINTR returns at once.
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

size_t WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && WouldBlock(errno)) {
      WaitForDescriptor(fd, POLLOUT);
    } else if (n == 0 || errno != EINTR) {
      if (n == 0)
        errno = EIO;
      break;
    }
  }
  return done;
}
