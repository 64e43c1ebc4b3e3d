/*
 * The kernel's thread id by system call where SYS_gettid exists; otherwise pthread_self's value as
 * a number.
 */
#include "process/thread_id.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

unsigned long ThreadId() {
#ifdef SYS_gettid
  return static_cast<unsigned long>(syscall(SYS_gettid));
#else
  return reinterpret_cast<unsigned long>(pthread_self());
#endif
}
