/*
 * The calling thread's id, taken straight from the system's GetCurrentThreadId.
 */
#include "process/thread_id.h"

#include <windows.h>

unsigned long ThreadId() {
  return GetCurrentThreadId();
}
