#include "process/command_line.h"

// The arguments are the bytes the starting process passed: nothing is converted.
bool TakeArguments(int*, char***, char*, size_t) {
  return true;
}
