#include <stdio.h>

#include "invocation/bracket.h"
#include "platform/crash.h"
#include "platform/standard_streams.h"
#include "platform/velmora.h"

int main(int argc, char** argv) {
  PrepareStandardStreams();
  char error[1024];
  if (!velmora::LoadRuntime(error, sizeof error)) {
    fprintf(stderr, "vexmor: %s\n", error);
    return 1;
  }
  // After the load, so that a library that fails as it loads is not taken for
  // vexmor; before the runtime starts, so that the runtime may put handling of
  // its own in place of it.
  ReportCrashes();
  return ProgramEntry(argc, argv);
}
