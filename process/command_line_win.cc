#include "process/command_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

namespace {

// Room for the longest command line Windows passes on: 32767 characters and its
// terminating zero.
constexpr size_t kCommandLineSize = 32768;

// The arguments in the ANSI code page, one after another, each with its zero. A
// character of the command line becomes at most three bytes: in the UTF-8 code
// page, which Windows may use as the ANSI one.
char gText[3 * kCommandLineSize];
// Every argument after the program's name takes at least two characters of the
// command line, itself and a blank before it; the vector ends with a null.
char* gVector[kCommandLineSize / 2 + 2];
// The program's name, wide, as the C runtime split it off.
const wchar_t* gProgramName = L"";

// Writes the line that refuses `argument` into `error`: the argument as far as
// the code page holds it, each character it lacks as <U+hhhh>.
void Refuse(const wchar_t* argument, char* error, size_t capacity) {
  char shown[512];
  size_t used = 0;
  for (const wchar_t* c = argument; *c != L'\0' && used + 16 < sizeof shown;) {
    int length = IS_HIGH_SURROGATE(c[0]) && IS_LOW_SURROGATE(c[1]) ? 2 : 1;
    int n = ToAnsi(c, length, shown + used, static_cast<int>(sizeof shown - used - 1), true);
    if (n > 0) {
      used += static_cast<size_t>(n);
    } else {
      unsigned long code = length == 2 ? 0x10000 + ((c[0] - 0xD800UL) << 10) + (c[1] - 0xDC00UL)
                                       : static_cast<unsigned long>(c[0]);
      used += static_cast<size_t>(snprintf(shown + used, sizeof shown - used, "<U+%04lX>", code));
    }
    c += length;
  }
  shown[used] = '\0';
  snprintf(error, capacity,
           "the argument \"%s\" is refused: code page %u cannot hold the characters shown as "
           "<U+...>, and a look-alike would name another file or server",
           shown, GetACP());
}

}  // namespace

int ToAnsi(const wchar_t* wide, int length, char* out, int room, bool exact) {
  // The UTF-8 code page holds every character and takes neither the flag nor the
  // question: only a lone half of a surrogate pair fails it.
  if (GetACP() == CP_UTF8)
    return WideCharToMultiByte(CP_UTF8, exact ? WC_ERR_INVALID_CHARS : 0, wide, length, out, room,
                               nullptr, nullptr);
  BOOL used_default = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, out, room, nullptr,
                              exact ? &used_default : nullptr);
  return used_default ? 0 : n;
}

const wchar_t* WideProgramName() {
  return gProgramName;
}

bool TakeArguments(int* argc, char*** argv, char* error, size_t capacity) {
  // The C runtime's wide vector, split for wmain (the program is linked with
  // -municode) without wildcards (wildcards_win.cc).
  int count = __argc;
  wchar_t** wide = __wargv;
  if (wide == nullptr || count < 1) {
    snprintf(error, capacity, "the C runtime handed over no arguments");
    return false;
  }
  if (wcslen(GetCommandLineW()) >= kCommandLineSize ||
      static_cast<size_t>(count) >= sizeof gVector / sizeof gVector[0]) {
    snprintf(error, capacity, "the command line is longer than %u characters",
             static_cast<unsigned>(kCommandLineSize - 1));
    return false;
  }
  gProgramName = wide[0];
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    int n = ToAnsi(wide[i], -1, gText + used, static_cast<int>(sizeof gText - used), i > 0);
    if (n == 0) {
      Refuse(wide[i], error, capacity);
      return false;
    }
    gVector[i] = gText + used;
    used += static_cast<size_t>(n);
  }
  gVector[count] = nullptr;
  // The runtime may replace this vector by one of its own
  // (RuntimeProcessArguments); that one is taken as it comes, converted as the
  // runtime saw fit.
  *argc = count;
  *argv = gVector;
  return true;
}
