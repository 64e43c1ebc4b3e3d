/* A Velmora runtime, written apart from the program's header, that hands back
 * what a careless runtime might: the tests choose what by the server name the
 * program is started with, which the runtime sees in the arguments it is
 * given, and by the command sent.
 *
 * Server names, for the count and vector RuntimeProcessArguments stores:
 *   null-vector     a count of 3 and no vector
 *   null-inside     a vector of 3 whose second entry is null
 *   negative-count  a count of -1
 *   short-vector    a count of 200 and a vector of 2, the page after them
 *                   unreadable
 * Any other name: nothing stored.
 *
 * Commands: "unreadable" is answered with a reply at an address nobody may
 * read; "fail" fails with a status that has a text, and stores no handle;
 * "unstored" succeeds without storing a handle, and its reply then names the
 * handle it was given. Any other command is answered with a reply that
 * repeats it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define HANDING_CALL __attribute__((stdcall))
#else
#define HANDING_CALL
#endif

/* Windows: exported by number, as the real runtime is, through the
 * module-definition files. */
#ifdef _WIN32
#define HANDING_EXPORT
#else
#define HANDING_EXPORT __attribute__((visibility("default")))
#endif

typedef int(HANDING_CALL* EntryPoint)(int argc, char** argv);

enum {
  kCommandFailed = 0x0102,
  kReplyHandle = 7,
};

static char g_reply[300];
static char* g_null_inside[3];

/* Two pages, the second of which cannot be read; null where there are none. */
static char* UnreadableAfter(void) {
#ifdef _WIN32
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  size_t page = system.dwPageSize;
  char* pages = (char*)VirtualAlloc(NULL, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  DWORD old;
  if (pages == NULL || !VirtualProtect(pages + page, page, PAGE_NOACCESS, &old))
    return NULL;
#else
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  char* pages =
      (char*)mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED || mprotect(pages + page, page, PROT_NONE) != 0)
    return NULL;
#endif
  return pages + page;
}

HANDING_EXPORT uint16_t HANDING_CALL RuntimeInitialize(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}

HANDING_EXPORT uint16_t HANDING_CALL RuntimeProcessArguments(int argc, char** argv, int* argcOut,
                                                             char*** argvOut) {
  const char* how = argc > 1 ? argv[1] : "";
  if (strcmp(how, "null-vector") == 0) {
    *argcOut = 3;
    *argvOut = NULL;
  } else if (strcmp(how, "null-inside") == 0) {
    g_null_inside[0] = argv[0];
    g_null_inside[1] = NULL;
    g_null_inside[2] = argv[1];
    *argcOut = 3;
    *argvOut = g_null_inside;
  } else if (strcmp(how, "negative-count") == 0) {
    *argcOut = -1;
  } else if (strcmp(how, "short-vector") == 0) {
    char** end = (char**)UnreadableAfter();
    if (end == NULL)
      return 0x0001;
    end[-2] = argv[0];
    end[-1] = argv[1];
    *argcOut = 200;
    *argvOut = end - 2;
  }
  return 0;
}

HANDING_EXPORT uint16_t HANDING_CALL RuntimeBeginProgram(EntryPoint entry, int argc, char** argv,
                                                         void* zero1, void* zero2) {
  (void)entry;
  (void)argc;
  (void)argv;
  (void)zero1;
  (void)zero2;
  return 0;
}

HANDING_EXPORT void HANDING_CALL RuntimeEndProgram(int argc, char** argv) {
  (void)argc;
  (void)argv;
}

HANDING_EXPORT void HANDING_CALL RuntimeTerminate(void) {
  /* Said, so that the tests see the runtime wound down. */
  fputs("handing-back runtime: terminated\n", stderr);
}

HANDING_EXPORT int HANDING_CALL StartupStatusText(uint16_t status, char* text, int capacity) {
  (void)status;
  if (capacity > 0)
    snprintf(text, (size_t)capacity + 1, "handing-back runtime: start-up failed");
  return 1;
}

HANDING_EXPORT uint16_t HANDING_CALL ConsoleCommand(const char* server, const char* command,
                                                    uint32_t* response) {
  (void)server;
  if (strcmp(command, "fail") == 0)
    return kCommandFailed;
  if (strcmp(command, "unstored") == 0)
    return 0;
  *response = kReplyHandle;
  if (strcmp(command, "unreadable") == 0)
    g_reply[0] = '\0';
  else
    snprintf(g_reply, sizeof g_reply, "reply to %s", command);
  return 0;
}

HANDING_EXPORT char* HANDING_CALL LockResponse(uint32_t response) {
  if (response != kReplyHandle) {
    snprintf(g_reply, sizeof g_reply, "handle %lu", (unsigned long)response);
    return g_reply;
  }
  if (g_reply[0] == '\0')
    return UnreadableAfter();
  return g_reply;
}

HANDING_EXPORT void HANDING_CALL UnlockResponse(uint32_t response) {
  (void)response;
}

HANDING_EXPORT void HANDING_CALL FreeResponse(uint32_t response) {
  (void)response;
}

HANDING_EXPORT uint16_t HANDING_CALL LoadStatusText(void* module, uint16_t code, char* text,
                                                    uint16_t capacity) {
  (void)module;
  if (code != kCommandFailed)
    return 0;
  snprintf(text, (size_t)capacity + 1, "handing-back runtime: the command failed");
  return 1;
}
