// The test double's script, which sets what each entry point returns.
//
// Script: one directive a line; empty lines, lines of blanks only and lines
// starting with '#' are skipped, a trailing "\r" is dropped. Fields are
// separated by one blank; TEXT is the whole rest of the line (it may be empty
// or hold blanks) and takes the escapes \n \r \t \\ \xHH. Numbers are decimal
// or 0x-hex; RESULT may be negative.
//   initialize STATUS               result of RuntimeInitialize (0)
//   process-arguments STATUS        result of RuntimeProcessArguments (0)
//   replace-argument TEXT           repeatable: the vector that
//                                   RuntimeProcessArguments stores, whatever
//                                   its status
//   begin STATUS                    result of RuntimeBeginProgram (0)
//   enter TIMES                     RuntimeBeginProgram calls the entry point
//                                   it is handed TIMES times (1 to 100), after
//                                   its log line, as a runtime that runs the
//                                   program itself would (none)
//   enter-on-thread                 those calls are made on a thread of the
//                                   double's own, which RuntimeBeginProgram
//                                   waits for (POSIX: with a signal stack of
//                                   its own, which the program must leave
//                                   there; the double aborts if not)
//   enter-argument TEXT             repeatable: the vector those calls pass
//                                   (the one RuntimeBeginProgram was given)
//   startup-text RESULT TEXT        StartupStatusText (3, a text of its own)
//   status-text CODE TEXT           LoadStatusText's text for exactly CODE
//   command STATUS TEXT             queued; each ConsoleCommand takes the next
//   command-fill STATUS SIZE TEXT   the same, reply TEXT repeated to SIZE bytes
//   default STATUS TEXT             ConsoleCommand once the queue is empty
//                                   (0, empty reply)
//   unreadable-reply CALL           the CALL-th LockResponse (from 1) returns
//                                   an address that cannot be read, which
//                                   makes the program fault in its own code
// What the real runtime may do, each in the CALL-th call (from 1) of the entry
// point NAME, before anything else the call does (the probe is the first call
// of ConsoleCommand):
//   crash NAME CALL HOW             HOW: null writes through a null pointer,
//                                   abort calls abort, overflow runs out of
//                                   stack, exit calls exit(7)
//   block NAME CALL PATH            waits until the file PATH exists
//   say NAME CALL TEXT              writes TEXT to standard output with the
//                                   system's own call, past the C library
//   thread NAME CALL MS HOW         starts a thread of the double's own, which
//                                   waits MS milliseconds and then crashes as
//                                   HOW says; the call goes on at once
//   say-fileno NAME CALL TEXT       writes TEXT with the system's own call on
//                                   the descriptor of the C library's stdout
//   say-stdout NAME CALL TEXT       writes TEXT onto the C library's stdout,
//                                   and leaves it in the stream's buffer
//   say-terminal NAME CALL          writes "runtime: standard output is a
//                                   terminal" (or "is not a terminal") and a
//                                   line feed as say does, as isatty of
//                                   stdout's descriptor answers
//   timer NAME CALL MS              POSIX: starts an interval timer that
//                                   ticks every MS milliseconds (1 to 600000)
//                                   until the process ends, its signal
//                                   handled without SA_RESTART
//   fault-timer NAME CALL MS HOW    sets a SIGALRM handler of the double's own
//                                   (without SA_RESTART) and an interval timer
//                                   that fires once, in MS milliseconds; the
//                                   handler does as HOW says (POSIX only)
//   non-blocking NAME CALL          puts standard output in non-blocking mode
//                                   (O_NONBLOCK; nothing on Windows), as a
//                                   runtime may; at a terminal that is
//                                   standard input's mode too
// And once, outside any call:
//   at-exit HOW                     a destructor of the double's own does as
//                                   HOW says as the process ends
//   chdir NAME CALL PATH            makes PATH the working folder
//   umask NAME CALL MASK            makes MASK the file mode mask (0x-hex for
//                                   the usual octal: 0x12 is 022)
//   setenv NAME CALL VARIABLE=VALUE sets an environment variable
//   close NAME CALL FD              closes the standard descriptor FD (0 to 2)
//   run NAME CALL COMMAND           runs COMMAND through the system's shell
//                                   (system), which inherits what vexmor
//                                   did not close on exec, and waits for it
// Each directive but replace-argument, enter-argument, status-text (per code),
// the two command ones and the misdeeds may be given once. A script that
// cannot be read or holds a bad line stops the process with a message: a
// broken fixture must not pass for a working one.
#ifndef VEXMOR_RUNTIMES_DOUBLE_SCRIPT_H_
#define VEXMOR_RUNTIMES_DOUBLE_SCRIPT_H_

#include <set>
#include <string>
#include <string_view>

#include "runtimes/double_state.h"

namespace velmora_double {

// Reads a script into a Double, line by line; any fault ends the process.
class ScriptReader {
 public:
  ScriptReader(const char* path, Double* d) : path_(path), d_(d) {}
  // Reads the script file named by `path`.
  void Read();
  // Takes the script from `data`; `path` names it in messages.
  void Parse(std::string_view data);

 private:
  [[noreturn]] void Bad(const std::string& what) const {
    Fail(path_ + ":" + std::to_string(line_) + ": " + what);
  }
  // A directive: its name, whether it may be given only once, and what it
  // reads from the rest of its line into the double.
  struct Row {
    std::string_view name;
    bool once;
    void (*read)(ScriptReader& r, Double& d);
  };
  static constexpr bool kOnce = true;
  static constexpr bool kRepeatable = false;
  static const Row kDirectives[];
  // A misdeed: its name, its kind, and the reader of its fields after NAME and
  // CALL.
  struct MisdeedRow {
    std::string_view name;
    Misdeed::Kind kind;
    Misdeed (ScriptReader::*read)(Misdeed::Kind kind);
  };
  static const MisdeedRow kMisdeeds[];

  void Directive(std::string_view line);
  std::string_view Field(const char* name);
  long long Number(const char* name, long long lo, long long hi);
  Misdeed::Kind How();
  Misdeed Place(Misdeed::Kind kind);
  Misdeed Crash(Misdeed::Kind kind);
  Misdeed Delayed(Misdeed::Kind kind);
  Misdeed Said(Misdeed::Kind kind);
  Misdeed Path(Misdeed::Kind kind);
  Misdeed Text(Misdeed::Kind kind);
  Misdeed Mask(Misdeed::Kind kind);
  Misdeed Descriptor(Misdeed::Kind kind);
  Misdeed Timer(Misdeed::Kind kind);
  Misdeed Bare(Misdeed::Kind kind);
  VStatus Status() { return static_cast<VStatus>(Number("STATUS", 0, 0xFFFF)); }
  // A STATUS that is the last field.
  VStatus LastStatus() {
    VStatus status = Status();
    End("STATUS");
    return status;
  }
  std::string Rest();
  void End(const char* last);

  std::string path_;
  Double* d_;
  int line_ = 0;
  std::string_view rest_;             // what follows the fields taken so far
  bool more_ = false;                 // whether a blank came after the last field
  std::set<std::string_view> given_;  // the directives given that may be given once
};

}  // namespace velmora_double

#endif  // VEXMOR_RUNTIMES_DOUBLE_SCRIPT_H_
