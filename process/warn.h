// vexmor's own lines on standard error, as warnx(3) writes them.
#ifndef VEXMOR_PROCESS_WARN_H_
#define VEXMOR_PROCESS_WARN_H_

#include <stdio.h>

#ifdef __MINGW_PRINTF_FORMAT
#define VEXMOR_PRINTF_FORMAT __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#else
#define VEXMOR_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

// Writes "vexmor: ", `format` filled in as printf does, and a line end to
// standard error, in one write.
void Warn(const char* format, ...) VEXMOR_PRINTF_FORMAT;

#endif  // VEXMOR_PROCESS_WARN_H_
