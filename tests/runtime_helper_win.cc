// A library that a runtime stand-in needs and finds in its own folder. Built
// twice under the one name vexmor_helper.dll: the one placed with the stand-in,
// and, with VEXMOR_DECOY, a decoy put where the program must not take it from,
// which refuses to load.
#include <windows.h>

extern "C" __declspec(dllexport) int RuntimeHelper() {
  return 0;
}

#ifdef VEXMOR_DECOY
BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
#endif
