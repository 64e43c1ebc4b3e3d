#include "process/system_message.h"

#include <stdio.h>
#include <windows.h>

void SystemMessage(unsigned long code, char* text, size_t capacity) {
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, static_cast<DWORD>(capacity), nullptr);
  // The system ends its texts with a line end, which is not ours to print.
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
    --n;
  if (n == 0)
    snprintf(text, capacity, "error %lu", code);
  else
    text[n] = '\0';
}
