// Opening the runtime library and looking up its entry points: the one part of
// reaching the runtime that differs between platforms.
#ifndef VEXMOR_PLATFORM_LIBRARY_H_
#define VEXMOR_PLATFORM_LIBRARY_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/velmora_entries.h"
#include "process/process_state.h"

namespace velmora {

typedef void (*GenericEntry)();

// Opens the runtime library: from the folder of the running executable first,
// then through the platform's usual search without the working folder, and only
// then the simulated server installed with the program. A library that is found
// but does not load ends the search. Where the executable's folder cannot be
// learnt, goes on with the platform's search alone, and on POSIX says so in
// one line on standard error. On failure writes a one-line reason into `error`
// and returns false. The loader's search path is that of `state`.
bool OpenRuntimeLibrary(const ProcessState& state, char* error, size_t capacity);

// Looks up every entry point of the opened library, by name where the platform
// exports names, by ordinal where it does not, into `entries`, indexed by Entry.
// Where any is missing, writes one line into `error` that names the library's
// file and every entry point it lacks, or says that it has none of them, and
// returns false.
bool BindRuntimeEntries(GenericEntry (&entries)[kEntryCount], char* error, size_t capacity);

// Writes the entry points marked in `missing` into `list`, in the order of
// Entry: "A", "A and B", "A, B and C"; each with its ordinal where `ordinals`
// ("A (ordinal 15)"). Cut short, never past `capacity`.
void ListEntries(const bool (&missing)[kEntryCount], bool ordinals, char* list, size_t capacity);

// Takes note of the address range the opened library was loaded into, for
// RuntimeCodeAt. Called once its entry points are bound.
void NoteRuntimeRange();

// Whether `address` lies in the runtime library's range; false before
// NoteRuntimeRange, or where the range cannot be learnt. Reads two variables,
// so a crash handler may call it.
bool RuntimeCodeAt(uintptr_t address);

// Marks `path` as the library being loaded, for LoadingLibrary; null when the
// loading is over. `path` must stay valid until then.
void MarkLoading(const char* path);

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_LIBRARY_H_
