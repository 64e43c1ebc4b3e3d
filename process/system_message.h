// The system's own text for an error code, on Windows.
#ifndef VEXMOR_PROCESS_SYSTEM_MESSAGE_H_
#define VEXMOR_PROCESS_SYSTEM_MESSAGE_H_

#include <stddef.h>

// Writes the system's text for `code` (GetLastError) into `text`, which has
// room for `capacity` bytes, without the line end and blanks it ends with, and
// its inserts ("%1") as they stand; "error N" where the system has no text.
void SystemMessage(unsigned long code, char* text, size_t capacity);

#endif  // VEXMOR_PROCESS_SYSTEM_MESSAGE_H_
