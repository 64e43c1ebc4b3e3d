#include <stdio.h>

#include "invocation/bracket.h"
#include "platform/command_line.h"
#include "platform/crash.h"
#include "platform/standard_streams.h"
#include "platform/velmora.h"

int main(int argc, char** argv) {
  PrepareStandardStreams();
  // Before the load, so that a library that crashes in its own start-up code
  // is named; before the runtime starts, so that the runtime may put handling
  // of its own in place of it.
  ReportCrashes();
  char error[1024];
  // Before anything is opened, loaded or sent: an argument that would name
  // another file or server than the one typed ends the run here.
  if (!TakeArguments(&argc, &argv, error, sizeof error)) {
    fprintf(stderr, "vexmor: %s\n", error);
    return 1;
  }
  if (!velmora::LoadRuntime(error, sizeof error)) {
    fprintf(stderr, "vexmor: %s\n", error);
    return 1;
  }
  return ProgramEntry(argc, argv);
}
