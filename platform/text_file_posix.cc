#include "platform/text_file.h"

FILE* CreateTextFile(const char* path) {
  return fopen(path, "w");
}

// The C library retries a write the system took only in part, and errno says
// why the last try failed.
int WriteFailure(const char*, int error) {
  return error;
}
