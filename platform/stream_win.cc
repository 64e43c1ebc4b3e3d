#include "platform/stream.h"

// _getc_nolock skips the critical section that getc enters and leaves for every
// character.
int ReadStreamChar(FILE* in) {
  return _getc_nolock(in);
}
