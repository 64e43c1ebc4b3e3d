#include "invocation/program.h"

#include "invocation/arguments.h"
#include "invocation/transcript.h"
#include "process/standard_streams.h"
#include "session/session.h"

VStatus ProgramMain(int argc, char** argv) {
  // The runtime has started, and may have closed a standard stream: nothing
  // of vexmor's takes its place.
  HoldStandardDescriptors();
  char server[kServerNameSize] = "";
  if (ParseArguments(argc, argv, server)) {
    // With only options, or an empty argument, there is no one to talk to.
    if (server[0] == '\0')
      ConsolePrint("No server name given; type vexmor /? for help.\n");
    else
      RunSession(server);
  }
  CloseTranscript();
  return 0;
}
