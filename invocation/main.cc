#include <stdio.h>
#include <stdlib.h>

#include "invocation/bracket.h"
#include "platform/crash.h"
#include "platform/standard_streams.h"
#include "platform/trace.h"
#include "platform/velmora.h"

int main(int argc, char** argv) {
  // Taken before the runtime library is loaded, which may change the
  // environment.
  const char* trace = getenv("VEXMOR_TRACE");
  PrepareStandardStreams();
  // Before the load, so that a library that crashes in its own start-up code
  // is named; before the runtime starts, so that the runtime may put handling
  // of its own in place of it.
  ReportCrashes();
  velmora::StartTrace(trace, argc, argv);
  char error[1024];
  if (!velmora::LoadRuntime(error, sizeof error)) {
    fprintf(stderr, "vexmor: %s\n", error);
    return 1;
  }
  return ProgramEntry(argc, argv);
}
