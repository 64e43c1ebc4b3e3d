#include "runtimes/double_misdeed.h"

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

#include "runtimes/double_state.h"

namespace velmora_double {
namespace {

#define VELMORA_DOUBLE_NAME(result, name, ordinal, parameters, arguments) #name,
constexpr const char* kEntryNames[kEntryCount] = {VELMORA_ENTRY_POINTS(VELMORA_DOUBLE_NAME)};
#undef VELMORA_DOUBLE_NAME

// Read from memory, so that the compiler cannot see the null it holds and turn
// the write into a trap of another kind.
int* volatile gNowhere = nullptr;
// The write through gNowhere is the fault a test asks for: the undefined
// behaviour sanitizer, which would report it and end the process its own way,
// is told to leave it alone.
#if defined(__GNUC__)
__attribute__((no_sanitize("undefined")))
#endif
void WriteNowhere() {
  *gNowhere = 1;
}

// Keeps the recursion from being seen as endless, which a compiler may drop.
volatile bool gDeeper = true;

// Each frame holds a page the compiler must keep: the stack runs out within a
// few thousand calls.
int Recurse(volatile char* caller) {
  volatile char page[4096];
  page[0] = caller[0];
  page[sizeof page - 1] = 1;
  if (gDeeper)
    return Recurse(page) + page[sizeof page - 1];
  return page[0];
}

bool Exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr)
    return false;
  fclose(f);
  return true;
}

void Pause(long long ms) {
#ifdef _WIN32
  ::Sleep(static_cast<DWORD>(ms));
#else
  struct timespec tick = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&tick, nullptr);
#endif
}

void Nap() {
  Pause(10);
}

// The thread of a kThread misdeed: owns `misdeed`, a copy.
#ifdef _WIN32
DWORD WINAPI Later(void* misdeed) {
#else
void* Later(void* misdeed) {
#endif
  const Misdeed* later = static_cast<const Misdeed*>(misdeed);
  Pause(later->delay_ms);
  Commit(*later);
  delete later;
  return 0;
}

// Starts the thread of a kThread misdeed, which does `misdeed.then`, and does
// not wait for it.
void StartThread(const Misdeed& misdeed) {
  Misdeed* later = new Misdeed(misdeed);
  later->kind = misdeed.then;
#ifdef _WIN32
  HANDLE thread = CreateThread(nullptr, 0, Later, later, 0, nullptr);
  if (thread == nullptr)
    Fail("cannot start a thread");
  CloseHandle(thread);
#else
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Later, later) != 0)
    Fail("cannot start a thread");
  pthread_detach(thread);
#endif
}

void WriteToStandardOutput(const std::string& text) {
#ifdef _WIN32
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
#else
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0)
    return;
#endif
}

}  // namespace

Entry EntryNamed(const std::string& name) {
  for (int i = 0; i < kEntryCount; ++i) {
    if (name == kEntryNames[i])
      return static_cast<Entry>(i);
  }
  return kEntryCount;
}

void Commit(const Misdeed& misdeed) {
  switch (misdeed.kind) {
    case Misdeed::Kind::kNullWrite:
      WriteNowhere();
      break;
    case Misdeed::Kind::kAbort:
      abort();
    case Misdeed::Kind::kOverflow: {
      volatile char start = 0;
      Recurse(&start);
      break;
    }
    case Misdeed::Kind::kBlock:
      while (!Exists(misdeed.text))
        Nap();
      break;
    case Misdeed::Kind::kSay:
      WriteToStandardOutput(misdeed.text);
      break;
    case Misdeed::Kind::kThread:
      StartThread(misdeed);
      break;
    case Misdeed::Kind::kNonBlocking:
#ifndef _WIN32
      fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
#endif
      break;
  }
}

}  // namespace velmora_double
