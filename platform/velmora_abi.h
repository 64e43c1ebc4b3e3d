// The binary interface of the Velmora runtime library, as both the program and the
// project's stand-in libraries see it. Plain C types so that any build of the
// library, the real one included, can sit behind it.
//
// The entry points are written once, in VELMORA_ENTRY_POINTS below: the function
// types here, the loader's table, the stand-ins' checks and their Windows export
// files all come from that list.
#ifndef VEXMOR_PLATFORM_VELMORA_ABI_H_
#define VEXMOR_PLATFORM_VELMORA_ABI_H_

#include <stdint.h>

// The calling convention of every entry point and of the entry routine the
// runtime is handed. 32-bit Windows builds of the runtime use the Windows API's
// convention, __stdcall, in which the callee removes its arguments from the
// stack: a caller that assumed __cdecl would find its stack pointer off after
// the first call. x64 and POSIX have one convention only.
#if defined(_WIN32) && !defined(_WIN64)
#define VELMORA_CALL __stdcall
#else
#define VELMORA_CALL
#endif

typedef uint16_t VStatus;    // 0 = success; bits 0-13 error code; bits 14, 15 flags
typedef uint32_t VResponse;  // opaque response handle
typedef int(VELMORA_CALL* VEntryPoint)(int argc, char** argv);

// Mask that drops the two flag bits and leaves the error code.
constexpr VStatus kStatusCodeMask = 0x3FFF;
// Flag that keeps the start-up status text off the console.
constexpr VStatus kStatusQuiet = 0x8000;

// The runtime writes at most this many characters of a status text, plus a zero.
constexpr int kStatusTextCapacity = 255;

// The eleven entry points: X(result, name, Windows ordinal, (parameters),
// (argument names)). Where the program always passes zero, the parameter is a
// pointer, so that the whole of its slot is written: on x64 the fifth argument
// goes in an 8-byte stack slot, of which an int would fill half. On 32-bit
// Windows every parameter takes 4 bytes of the stack, which the export files'
// decorated names (RuntimeInitialize@8) count.
#define VELMORA_ENTRY_POINTS(X)                                                                    \
  X(VStatus, RuntimeInitialize, 15, (int argc, char** argv), (argc, argv))                         \
  X(VStatus, RuntimeProcessArguments, 51, (int argc, char** argv, int* argcOut, char*** argvOut),  \
    (argc, argv, argcOut, argvOut))                                                                \
  X(VStatus, RuntimeBeginProgram, 25,                                                              \
    (VEntryPoint entry, int argc, char** argv, void* zero1, void* zero2),                          \
    (entry, argc, argv, zero1, zero2))                                                             \
  X(void, RuntimeEndProgram, 52, (int argc, char** argv), (argc, argv))                            \
  X(void, RuntimeTerminate, 13, (), ())                                                            \
  X(int, StartupStatusText, 29, (VStatus status, char* text, int capacity),                        \
    (status, text, capacity))                                                                      \
  X(VStatus, ConsoleCommand, 2239, (const char* server, const char* command, VResponse* response), \
    (server, command, response))                                                                   \
  X(char*, LockResponse, 182, (VResponse response), (response))                                    \
  X(void, UnlockResponse, 183, (VResponse response), (response))                                   \
  X(void, FreeResponse, 143, (VResponse response), (response))                                     \
  X(uint16_t, LoadStatusText, 707, (void* module, uint16_t code, char* text, uint16_t capacity),   \
    (module, code, text, capacity))

// The function type of each entry point: RuntimeInitializeFn and so on. The
// parameters come in their own parentheses.
#define VELMORA_FUNCTION_TYPE(result, name, ordinal, parameters, arguments) \
  typedef result(VELMORA_CALL* name##Fn) parameters; /* NOLINT(bugprone-macro-parentheses) */
extern "C" {
VELMORA_ENTRY_POINTS(VELMORA_FUNCTION_TYPE)
}
#undef VELMORA_FUNCTION_TYPE

#endif  // VEXMOR_PLATFORM_VELMORA_ABI_H_
