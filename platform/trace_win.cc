#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <windows.h>

#include "platform/trace_file.h"
#include "process/command_line.h"
#include "process/local_time.h"
#include "process/system_message.h"

namespace velmora {

const char kTraceLineEnd[] = "\r\n";
#ifdef _WIN64
const char kTracePlatform[] = "Windows x64";
#else
const char kTracePlatform[] = "Windows x86";
#endif

namespace {

// The trace file, or null. A crash handler reads it.
HANDLE volatile gFile = nullptr;

}  // namespace

// A file Windows creates takes its permissions from its folder: the user's
// own folders are the user's alone.
bool OpenTraceFile(const char* path, char* reason, size_t capacity) {
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SystemMessage(GetLastError(), reason, capacity);
    return false;
  }
  gFile = file;
  return true;
}

bool WriteTraceFile(const char* data, size_t size, char* reason, size_t capacity) {
  HANDLE file = gFile;
  DWORD written;
  if (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size)
    return true;
  SystemMessage(GetLastError(), reason, capacity);
  gFile = nullptr;
  CloseHandle(file);
  return false;
}

void WriteTraceFileInCrash(const char* data, size_t size) {
  HANDLE file = gFile;
  DWORD written;
  if (file != nullptr)
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
}

unsigned long TraceProcess() {
  return GetCurrentProcessId();
}

long long TraceMicroseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<long long>(now.QuadPart / frequency.QuadPart * 1000000 +
                                now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

void TraceClock(char (&stamp)[24]) {
  FILETIME now, local;
  SYSTEMTIME time;
  GetSystemTimePreciseAsFileTime(&now);
  FileTimeToLocalFileTime(&now, &local);
  FileTimeToSystemTime(&local, &time);
  ULARGE_INTEGER ticks;  // 100 ns each
  ticks.LowPart = local.dwLowDateTime;
  ticks.HighPart = local.dwHighDateTime;
  snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%06u", time.wHour % 100u, time.wMinute % 100u,
           time.wSecond % 100u, static_cast<unsigned>(ticks.QuadPart / 10 % 1000000));
}

namespace {

void Date(time_t when, char (&date)[80]) {
  tm local = {};
  TIME_ZONE_INFORMATION zone;
  DWORD daylight = GetTimeZoneInformation(&zone);
  long bias =
      zone.Bias + (daylight == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
  long east = -bias;
  char day[40];
  if (!LocalTime(when, &local) || strftime(day, sizeof day, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    snprintf(date, sizeof date, "%lld seconds since 1970", static_cast<long long>(when));
    return;
  }
  snprintf(date, sizeof date, "%s %c%02ld%02ld", day, east < 0 ? '-' : '+',
           (east < 0 ? -east : east) / 60, (east < 0 ? -east : east) % 60);
}

// The file's version from its version resource: "version A.B.C.D", or that it
// has none.
void AddFileVersion(const wchar_t* path, TraceLine* line) {
  static char data[64 * 1024];
  DWORD ignored;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (size == 0 || size > sizeof data || !GetFileVersionInfoW(path, 0, size, data) ||
      !VerQueryValueW(data, L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed) {
    line->Add("library version: none in its resources").End();
    return;
  }
  line->Add("library version: ").Decimal(HIWORD(fixed->dwFileVersionMS)).Add(".");
  line->Decimal(LOWORD(fixed->dwFileVersionMS)).Add(".").Decimal(HIWORD(fixed->dwFileVersionLS));
  line->Add(".").Decimal(LOWORD(fixed->dwFileVersionLS)).End();
}

// The longest path or command line Windows has, and its terminating zero.
constexpr int kWideSize = 32768;

// `wide` in UTF-8, which holds every name exactly, into `text`, as a text of
// the header; empty where it cannot be converted.
void ToUtf8(const wchar_t* wide, char (&text)[3 * kWideSize]) {
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr) == 0)
    text[0] = '\0';
}

}  // namespace

void TraceDate(char (&date)[80]) {
  Date(time(nullptr), date);
}

// The header names files and arguments in UTF-8, exact whatever the ANSI code
// page holds, where the call lines show the bytes the runtime was handed. The
// program's own name comes from the wide command line, the other arguments
// from the code page, which holds them exactly (TakeArguments refuses any
// other).
void TraceCommandLine(int argc, char** argv, TraceLine* line) {
  static wchar_t wide[kWideSize];
  static char text[3 * kWideSize];
  for (int i = 0; i < argc; ++i) {
    if (i == 0 && WideProgramName()[0] != L'\0')
      ToUtf8(WideProgramName(), text);
    else if (MultiByteToWideChar(CP_ACP, 0, argv[i], -1, wide, kWideSize) > 0)
      ToUtf8(wide, text);
    else
      snprintf(text, sizeof text, "%s", argv[i]);
    line->Add(" ").Quoted(text, strlen(text), static_cast<size_t>(-1));
  }
}

void TraceLibraryFile(const void* entry, TraceLine* line) {
  HMODULE module = nullptr;
  static wchar_t path[kWideSize];
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const wchar_t*>(entry), &module)) {
    line->Add("library: cannot tell its file").End();
    return;
  }
  // By its wide name, exact: in the ANSI code page a name it cannot hold would
  // name a look-alike file, or none.
  DWORD n = GetModuleFileNameW(module, path, kWideSize);
  if (n == 0 || n >= static_cast<DWORD>(kWideSize)) {
    line->Add("library: cannot tell its file").End();
    return;
  }
  static char name[3 * kWideSize];
  ToUtf8(path, name);
  line->Add("library: ").Add(name);
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &attributes)) {
    char reason[256];
    SystemMessage(GetLastError(), reason, sizeof reason);
    line->Add(", ").Add(reason).End();
    return;
  }
  // FILETIME counts 100 ns from 1601.
  ULARGE_INTEGER ticks;
  ticks.LowPart = attributes.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = attributes.ftLastWriteTime.dwHighDateTime;
  time_t modified = static_cast<time_t>(ticks.QuadPart / 10000000 - 11644473600LL);
  char date[80];
  Date(modified, date);
  long long size = static_cast<long long>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow;
  line->Add(", ").Decimal(size).Add(" bytes, modified ").Add(date).End();
  AddFileVersion(path, line);
}

}  // namespace velmora
