// Waiting for a descriptor and writing a buffer to it whole, on POSIX: after a
// signal interrupted a call, and while a descriptor in non-blocking mode (as a
// parent may hand one over) would block. Both are safe in a signal handler:
// they call poll and write alone.
#ifndef VEXMOR_PROCESS_DESCRIPTOR_H_
#define VEXMOR_PROCESS_DESCRIPTOR_H_

#include <stddef.h>

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or has failed.
void WaitForDescriptor(int fd, short events);

// Whether `error` (errno) says that a descriptor in non-blocking mode would
// block.
bool WouldBlock(int error);

// Writes the `size` bytes at `data` to `fd` and returns how many were written:
// fewer only where a write failed, with errno saying why (EIO for a write that
// took nothing).
size_t WriteAll(int fd, const char* data, size_t size);

#endif  // VEXMOR_PROCESS_DESCRIPTOR_H_
