// How a runtime stand-in exports its entry points: by name on POSIX; on Windows
// a module-definition file, made in the build from the same list, exports them
// by ordinal only, as the real library does.
#ifndef VEXMOR_RUNTIMES_EXPORT_H_
#define VEXMOR_RUNTIMES_EXPORT_H_

#include "platform/velmora_abi.h"

#ifdef _WIN32
#define VELMORA_EXPORT extern "C"
#else
#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Every entry point declared as the list in velmora_abi.h has it, so that a
// stand-in's definition with another result, parameter or convention does not
// compile.
#define VELMORA_DECLARE_EXPORT(result, name, ordinal, parameters, arguments) \
  VELMORA_EXPORT result VELMORA_CALL name parameters;
VELMORA_ENTRY_POINTS(VELMORA_DECLARE_EXPORT)
#undef VELMORA_DECLARE_EXPORT

#endif  // VEXMOR_RUNTIMES_EXPORT_H_
