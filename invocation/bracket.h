// Where a run begins and ends: the entry routine and the runtime bracket around
// the program's main routine.
#ifndef VEXMOR_INVOCATION_BRACKET_H_
#define VEXMOR_INVOCATION_BRACKET_H_

#include "platform/velmora_abi.h"

// The entry routine: receives the process's arguments and hands them to the
// runtime bracket, which starts the Velmora runtime, lets it rewrite the
// arguments, runs ProgramMain inside it and stops it again; returns the
// process's exit status. Its address is what the runtime is told the program
// starts at, and the runtime may call it: called while the bracket runs, it
// runs ProgramMain with the arguments it is given, unless that has run
// already, and returns its status; the bracket then does not run ProgramMain
// again. The runtime library must be loaded before it is called.
int VELMORA_CALL ProgramEntry(int argc, char** argv);

// Shows the text of a failed start-up status on the console.
void ShowStartupStatus(const char* text);

#endif  // VEXMOR_INVOCATION_BRACKET_H_
