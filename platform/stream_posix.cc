/*
 * Reads standard input on POSIX through getc_unlocked, skipping the stream's lock.
 */
#include "platform/stream.h"

int ReadStreamChar(FILE* in) {
  return getc_unlocked(in);
}
