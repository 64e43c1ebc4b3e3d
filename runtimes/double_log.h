// The test double's call log: one line a call, so that a test can compare the
// program's conversation with the runtime byte for byte.
//
// Log lines, written once a call's result is known and flushed at once:
//   RuntimeInitialize ARGS
//   RuntimeProcessArguments ARGS          (the arguments as passed)
//   RuntimeBeginProgram entry|null ARGS ZERO1 ZERO2
//   entry ARGS                            (RuntimeBeginProgram calls the entry point,
//   entry -> RESULT                        after its own line; the second when it returns)
//   RuntimeEndProgram ARGS
//   RuntimeTerminate
//   StartupStatusText 0xSSSS CAPACITY
//   ConsoleCommand SERVER COMMAND -> HANDLE|0xSSSS
//   LockResponse HANDLE [unknown]
//   UnlockResponse HANDLE [unknown]
//   FreeResponse HANDLE [unknown]
//   LoadStatusText MODULE CODE CAPACITY
// ZERO1, ZERO2 and MODULE are pointers the program passes as null, written as
// the unsigned number all their bytes make, so 0 when the whole of each was.
// ARGS is the count and then that many strings (or "null" for a null vector).
// Strings are quoted with \\ \" \n \r \t and \xHH for every other byte below
// 0x20 or from 0x7F up; a null string is written null.
#ifndef VEXMOR_RUNTIMES_DOUBLE_LOG_H_
#define VEXMOR_RUNTIMES_DOUBLE_LOG_H_

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "runtimes/double_state.h"

namespace velmora_double {

// One log line, built only when there is a log.
class LogLine {
 public:
  explicit LogLine(const char* name) : s_(name) {}

  LogLine& Word(const char* w) {
    s_ += ' ';
    s_ += w;
    return *this;
  }
  LogLine& Int(long long v) { return Word(std::to_string(v).c_str()); }
  // A pointer the program must pass as null, as the number all of its bytes
  // make: 0, or whatever was left in the part of its slot the program did not
  // write.
  LogLine& Pointer(const void* p) {
    return Word(std::to_string(reinterpret_cast<uintptr_t>(p)).c_str());
  }
  LogLine& Status(VStatus v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(v));
    return Word(buf);
  }
  LogLine& Str(const char* p);
  LogLine& Args(int argc, char** argv) {
    Int(argc);
    if (!argv)
      return Word("null");
    for (int i = 0; i < argc; ++i)
      Str(argv[i]);
    return *this;
  }
  void Write(const Double& d);

 private:
  std::string s_;
};

}  // namespace velmora_double

#endif  // VEXMOR_RUNTIMES_DOUBLE_LOG_H_
