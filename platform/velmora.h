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
// parameters (velmora_abi.h): RuntimeInitialize(argc, argv) and so on. Each
// marks its entry point as running for as long as the call lasts.
#define VELMORA_WRAPPER(result, name, ordinal, parameters, arguments) result name parameters;
VELMORA_ENTRY_POINTS(VELMORA_WRAPPER)
#undef VELMORA_WRAPPER

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_VELMORA_H_
