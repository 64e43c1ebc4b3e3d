/* A Velmora runtime for the Windows tests, written apart from the program's
 * header: its calling convention and the width of every parameter are spelled
 * out here, as the real runtime's builds have them, and its exports are listed
 * by hand in literal_runtime_x64.def and literal_runtime_x86.def. A program
 * whose header disagrees (another convention, an int where a pointer is
 * passed) fails against it, where the stand-ins made from that header would
 * agree with it whatever it said.
 *
 * It answers a short session: the probe, a reply that repeats each command,
 * and a failure with a status text for the command "fail". A zero the program
 * must pass as a null pointer, found otherwise, fails the run on the spot. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* 32-bit Windows: the Windows API's convention, in which the callee removes
 * its arguments from the stack. x64 has one convention.
 *
 * Built with LITERAL_CDECL, a runtime made the wrong way on 32-bit Windows:
 * every entry point __cdecl, which leaves its arguments on the stack for the
 * caller (literal_runtime_cdecl_x86.def); with LITERAL_CDECL_COMMAND,
 * ConsoleCommand alone (literal_runtime_command_x86.def). With
 * LITERAL_CDECL_ENTRY its entry points are right, but RuntimeBeginProgram
 * runs the program, calling its entry routine as __cdecl. */
#if defined(_WIN64)
#define LITERAL_CALL
#elif defined(LITERAL_CDECL)
#define LITERAL_CALL __attribute__((cdecl))
#else
#define LITERAL_CALL __attribute__((stdcall))
#endif
#if defined(LITERAL_CDECL_COMMAND)
#define COMMAND_CALL __attribute__((cdecl))
#else
#define COMMAND_CALL LITERAL_CALL
#endif

typedef int(LITERAL_CALL* EntryPoint)(int argc, char** argv);
typedef int (*CdeclEntryPoint)(int argc, char** argv);

enum {
  kCommandFailed = 0x0042,
  kZeroNotNull = 0x0043,
};

static char g_reply[300];

/* Says on standard error which null pointer was not, and how it arrived. */
static int NotNull(const char* what, const void* pointer) {
  if (pointer == NULL)
    return 0;
  fprintf(stderr, "literal runtime: %s is %p, not null\n", what, pointer);
  return 1;
}

uint16_t LITERAL_CALL RuntimeInitialize(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}

uint16_t LITERAL_CALL RuntimeProcessArguments(int argc, char** argv, int* argcOut,
                                              char*** argvOut) {
  (void)argc;
  (void)argv;
  (void)argcOut;
  (void)argvOut;
  return 0;
}

uint16_t LITERAL_CALL RuntimeBeginProgram(EntryPoint entry, int argc, char** argv, void* zero1,
                                          void* zero2) {
  (void)entry;
  (void)argc;
  (void)argv;
  if (NotNull("RuntimeBeginProgram's fourth argument", zero1) |
      NotNull("RuntimeBeginProgram's fifth argument", zero2))
    return kZeroNotNull;
#ifdef LITERAL_CDECL_ENTRY
  {
    CdeclEntryPoint cdecl_entry;
    memcpy(&cdecl_entry, &entry, sizeof cdecl_entry);
    return (uint16_t)cdecl_entry(argc, argv);
  }
#else
  return 0;
#endif
}

void LITERAL_CALL RuntimeEndProgram(int argc, char** argv) {
  (void)argc;
  (void)argv;
}

void LITERAL_CALL RuntimeTerminate(void) {}

/* Writes at most `capacity` characters of `text` and a zero. */
static void CopyOut(const char* text, char* out, size_t capacity) {
  size_t n = strlen(text);
  if (n > capacity)
    n = capacity;
  memcpy(out, text, n);
  out[n] = '\0';
}

int LITERAL_CALL StartupStatusText(uint16_t status, char* text, int capacity) {
  (void)status;
  if (capacity >= 0)
    CopyOut("literal runtime: start-up failed", text, (size_t)capacity);
  return 1;
}

uint16_t COMMAND_CALL ConsoleCommand(const char* server, const char* command, uint32_t* response) {
  (void)server;
  if (strcmp(command, "fail") == 0)
    return kCommandFailed;
  snprintf(g_reply, sizeof g_reply, "literal runtime: %s", command);
  *response = 1;
  return 0;
}

char* LITERAL_CALL LockResponse(uint32_t response) {
  (void)response;
  return g_reply;
}

void LITERAL_CALL UnlockResponse(uint32_t response) {
  (void)response;
}

void LITERAL_CALL FreeResponse(uint32_t response) {
  (void)response;
}

uint16_t LITERAL_CALL LoadStatusText(void* module, uint16_t code, char* text, uint16_t capacity) {
  if (NotNull("LoadStatusText's module", module))
    return 0;
  if (code != kCommandFailed)
    return 0;
  CopyOut("literal runtime: the command failed", text, capacity);
  return 1;
}
