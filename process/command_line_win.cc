#include "process/command_line.h"

#include <stdio.h>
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
// The argument being split off, wide.
wchar_t gArgument[kCommandLineSize];
// The program's name, wide: the first argument before its conversion.
wchar_t gProgramName[kCommandLineSize];

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// Splits the program's name off the start of the command line into gArgument,
// as the C runtime does: up to the first blank or tab outside double quotes, the
// quotes dropped, a backslash always itself. Returns where the rest begins.
const wchar_t* SplitProgramName(const wchar_t* p) {
  size_t n = 0;
  bool quoted = false;
  for (; *p != L'\0' && (quoted || !IsBlank(*p)); ++p) {
    if (*p == L'"')
      quoted = !quoted;
    else
      gArgument[n++] = *p;
  }
  gArgument[n] = L'\0';
  return p;
}

// Splits the next argument off `p` into gArgument, as the C runtime does: blanks
// and tabs outside double quotes separate arguments and the quotes are dropped;
// 2n backslashes before a quote stand for n and leave the quote a quote, 2n+1 for
// n and a quote as a character; two quotes inside quotes are one as a character;
// backslashes before anything else stand for themselves. Returns where the
// argument ends, or null when none is left.
const wchar_t* SplitArgument(const wchar_t* p) {
  while (IsBlank(*p))
    ++p;
  if (*p == L'\0')
    return nullptr;
  size_t n = 0;
  bool quoted = false;
  for (;;) {
    size_t backslashes = 0;
    while (*p == L'\\') {
      ++p;
      ++backslashes;
    }
    bool character = true;
    if (*p == L'"') {
      if (backslashes % 2 == 0) {
        if (quoted && p[1] == L'"')
          ++p;
        else {
          character = false;
          quoted = !quoted;
        }
      }
      backslashes /= 2;
    }
    for (; backslashes > 0; --backslashes)
      gArgument[n++] = L'\\';
    if (*p == L'\0' || (!quoted && IsBlank(*p)))
      break;
    if (character)
      gArgument[n++] = *p;
    ++p;
  }
  gArgument[n] = L'\0';
  return p;
}

// Writes the line that refuses gArgument into `error`: the argument as far as the
// code page holds it, each character it lacks as <U+hhhh>.
void Refuse(char* error, size_t capacity) {
  char shown[512];
  size_t used = 0;
  for (const wchar_t* c = gArgument; *c != L'\0' && used + 16 < sizeof shown;) {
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
  const wchar_t* line = GetCommandLineW();
  if (wcslen(line) >= kCommandLineSize) {
    snprintf(error, capacity, "the command line is longer than %u characters",
             static_cast<unsigned>(kCommandLineSize - 1));
    return false;
  }
  const wchar_t* rest = SplitProgramName(line);
  wmemcpy(gProgramName, gArgument, wcslen(gArgument) + 1);
  int count = 0;
  size_t used = 0;
  for (bool name = true; name || (rest = SplitArgument(rest)) != nullptr; name = false) {
    int n = ToAnsi(gArgument, -1, gText + used, static_cast<int>(sizeof gText - used), !name);
    if (n == 0) {
      Refuse(error, capacity);
      return false;
    }
    gVector[count++] = gText + used;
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
