// The calling thread's id, as the system's own tools show it.
#ifndef VEXMOR_PROCESS_THREAD_ID_H_
#define VEXMOR_PROCESS_THREAD_ID_H_

// Linux's own thread id, elsewhere on POSIX the threads library's, on Windows
// the system's. Safe in a signal handler.
unsigned long ThreadId();

#endif  // VEXMOR_PROCESS_THREAD_ID_H_
