// The Velmora runtime operations the program calls. The rest of the program goes
// through these wrappers only, so it does not care how the library was found or how
// its entry points were bound (by name on POSIX, by ordinal on Windows).
#ifndef VEXMOR_PLATFORM_VELMORA_H_
#define VEXMOR_PLATFORM_VELMORA_H_

#include <stddef.h>

#include "platform/velmora_abi.h"
#include "process/process_state.h"

namespace velmora {

// Finds the runtime library and binds all of its entry points. On failure writes
// one line (without a line end) naming the library and why it cannot be used
// (the system's reason, what machine it was built for, or every entry point it
// lacks) into `error`, and returns false; nothing in the library has been
// called then. The search is that of `state`, the process as
// it was started.
bool LoadRuntime(const ProcessState& state, char* error, size_t capacity);

// The name of the entry point that is running now, or null between calls. Reads
// one variable, so a crash handler may call it.
const char* RunningEntry();

// What the program reads of what the runtime handed back: the argument vector
// RuntimeProcessArguments stored, or the reply LockResponse returned. The
// runtime may hand back a pointer that cannot be read, and the fault that
// follows, though vexmor's code makes it, is the runtime's.
enum class HandedBack { kNothing, kArguments, kReply };

// Marks that the program now reads `what` (kNothing: has done reading). A
// store of one variable: cheap enough for every reply.
void MarkReading(HandedBack what);

// What is being read, in the words of a crash line ("reply (LockResponse)"),
// or null. Reads one variable, so a crash handler may call it.
const char* ReadingHandedBack();

// The runtime library's file while it is being loaded (as the loader was
// given it), or null. Reads one variable, so a crash handler may call it.
const char* LoadingLibrary();

// Calls `routine`, the program's own code, with no entry point marked as
// running while it lasts, then marks again what ran before: the runtime may
// call back into the program from inside one of its calls, and a fault in
// the program's code then is the program's.
VStatus AsProgram(VStatus (*routine)(int, char**), int argc, char** argv);

// One wrapper for each entry point, with the entry point's own name and
// parameters as the list in velmora_abi.h gives them; the list makes their
// definitions in velmora.cc, which checks each against its line here. Each
// calls the entry point that LoadRuntime bound, marked as running for as long
// as the call lasts, and written into the trace when there is one (trace.h).
VStatus RuntimeInitialize(int argc, char** argv);
// May store a new count and vector through argcOut and argvOut.
VStatus RuntimeProcessArguments(int argc, char** argv, int* argcOut, char*** argvOut);
// Hands the runtime `entry`, the program's entry routine, which it may call.
// zero1 and zero2 are null.
VStatus RuntimeBeginProgram(VEntryPoint entry, int argc, char** argv, void* zero1, void* zero2);
void RuntimeEndProgram(int argc, char** argv);
void RuntimeTerminate();
// Writes the text of a failed start-up's `status` into `text`: at most
// `capacity` characters and a zero.
int StartupStatusText(VStatus status, char* text, int capacity);
// Sends `command` to `server`; stores the reply's handle in `response` only
// when it succeeds.
VStatus ConsoleCommand(const char* server, const char* command, VResponse* response);
// The reply's text, valid until UnlockResponse; FreeResponse releases the
// handle and its text.
char* LockResponse(VResponse response);
void UnlockResponse(VResponse response);
void FreeResponse(VResponse response);
// Writes the text of error `code` into `text` as StartupStatusText does;
// returns 0 when there is none. `module` is null.
uint16_t LoadStatusText(void* module, uint16_t code, char* text, uint16_t capacity);

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_VELMORA_H_
