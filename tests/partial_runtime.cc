// A library the program cannot bind, written apart from the program's header:
// it defines eight of the runtime's eleven entry points under their C names and
// lacks ConsoleCommand, LockResponse and FreeResponse. Built with
// VEXMOR_CXX_LINKAGE, it defines all eleven without C linkage, as a C++ build of
// the runtime that left out extern "C" would: under their C++ names only.
#include <stdint.h>

#ifdef VEXMOR_CXX_LINKAGE
#define ENTRY __attribute__((visibility("default")))
#else
#define ENTRY extern "C" __attribute__((visibility("default")))
#endif

ENTRY uint16_t RuntimeInitialize(int, char**) {
  return 0;
}
ENTRY uint16_t RuntimeProcessArguments(int, char**, int*, char***) {
  return 0;
}
ENTRY uint16_t RuntimeBeginProgram(int (*)(int, char**), int, char**, void*, void*) {
  return 0;
}
ENTRY void RuntimeEndProgram(int, char**) {}
ENTRY void RuntimeTerminate() {}
ENTRY int StartupStatusText(uint16_t, char* text, int) {
  text[0] = '\0';
  return 1;
}
ENTRY void UnlockResponse(uint32_t) {}
ENTRY uint16_t LoadStatusText(void*, uint16_t, char* text, uint16_t) {
  text[0] = '\0';
  return 0;
}
#ifdef VEXMOR_CXX_LINKAGE
ENTRY uint16_t ConsoleCommand(const char*, const char*, uint32_t*) {
  return 1;
}
ENTRY char* LockResponse(uint32_t) {
  return nullptr;
}
ENTRY void FreeResponse(uint32_t) {}
#endif
