// A library whose own start-up code writes through a null pointer, as a
// runtime library may crash while it is being loaded, before any of its entry
// points could be called: in a constructor on POSIX, in DllMain on Windows.
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Read from memory, so that the compiler cannot see the null it holds.
int* volatile gNowhere = nullptr;

#if defined(__GNUC__)
__attribute__((no_sanitize("undefined")))
#endif
void WriteNowhere() {
  *gNowhere = 1;
}

#ifndef _WIN32
struct Fault {
  Fault() { WriteNowhere(); }
} gFault;
#endif

}  // namespace

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH)
    WriteNowhere();
  return TRUE;
}
#endif

extern "C" int FaultingLibrary() {
  return 0;
}
