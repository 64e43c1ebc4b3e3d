// The binary interface of the Velmora runtime library, as both the program and the
// project's stand-in libraries see it. Plain C types so that any build of the
// library, the real one included, can sit behind it.
#ifndef VEXMOR_PLATFORM_VELMORA_ABI_H_
#define VEXMOR_PLATFORM_VELMORA_ABI_H_

#include <stdint.h>

// The calling convention of every entry point and of the entry routine the
// runtime is handed: the C convention, which 32-bit Windows names __cdecl and
// which a compiler set to another default (-mrtd, /Gz) must not replace. x64 and
// POSIX have one convention only.
#if defined(_WIN32) && !defined(_WIN64)
#define VELMORA_CALL __cdecl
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

// Function types of the eleven entry points, with their Windows ordinals.
extern "C" {
typedef VStatus(VELMORA_CALL* RuntimeInitializeFn)(int argc, char** argv);  // 15
typedef VStatus(VELMORA_CALL* RuntimeProcessArgumentsFn)(int argc, char** argv, int* argcOut,
                                                         char*** argvOut);  // 51
typedef VStatus(VELMORA_CALL* RuntimeBeginProgramFn)(VEntryPoint entry, int argc, char** argv,
                                                     int zero1,
                                                     int zero2);                           // 25
typedef void(VELMORA_CALL* RuntimeEndProgramFn)(int argc, char** argv);                    // 52
typedef void(VELMORA_CALL* RuntimeTerminateFn)(void);                                      // 13
typedef int(VELMORA_CALL* StartupStatusTextFn)(VStatus status, char* text, int capacity);  // 29
typedef VStatus(VELMORA_CALL* ConsoleCommandFn)(const char* server, const char* command,
                                                VResponse* response);  // 2239
typedef char*(VELMORA_CALL* LockResponseFn)(VResponse response);       // 182
typedef void(VELMORA_CALL* UnlockResponseFn)(VResponse response);      // 183
typedef void(VELMORA_CALL* FreeResponseFn)(VResponse response);        // 143
typedef uint16_t(VELMORA_CALL* LoadStatusTextFn)(int zero, uint16_t code, char* text,
                                                 uint16_t capacity);  // 707
}

#endif  // VEXMOR_PLATFORM_VELMORA_ABI_H_
