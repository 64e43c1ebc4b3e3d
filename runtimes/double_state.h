// What the test double holds: the results and replies its script set, the
// responses the program has not freed yet, and the call log's stream.
#ifndef VEXMOR_RUNTIMES_DOUBLE_STATE_H_
#define VEXMOR_RUNTIMES_DOUBLE_STATE_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/velmora_abi.h"
#include "runtimes/double_misdeed.h"

namespace velmora_double {

// A reply lives in a buffer of its own, so that a program reading it after
// FreeResponse reads freed memory, which memory checkers report.
using Text = std::unique_ptr<char[]>;

// A reply holding `s`. Inline: the double copies its default reply once a
// command, and a call into another file shows in the per-command counts of
// bench/instructions.sh (16 instructions).
inline Text CopyText(const std::string& s) {
  Text t(new char[s.size() + 1]);
  memcpy(t.get(), s.c_str(), s.size() + 1);
  return t;
}
// TEXT repeated and cut to exactly size bytes.
Text FillText(const std::string& pattern, size_t size);

struct Command {
  VStatus status;
  Text reply;
};

using Responses = std::unordered_map<VResponse, Text>;

struct Double {
  Double() { responses.reserve(16); }

  std::string log_path;
  FILE* log = nullptr;

  VStatus initialize = 0;
  VStatus process_arguments = 0;
  VStatus begin = 0;
  std::vector<std::string> arguments;
  std::vector<char*> argv;    // into arguments, null-terminated; empty: none
  long long enter_times = 0;  // calls of the entry point in RuntimeBeginProgram
  std::vector<std::string> enter_arguments;
  std::vector<char*> enter_argv;  // into enter_arguments, as argv
  bool enter_on_thread = false;   // those calls made on a thread of the double's
  bool at_exit = false;           // whether a destructor does at_exit_kind
  Misdeed::Kind at_exit_kind = Misdeed::Kind::kNullWrite;
  int startup_result = 3;
  std::string startup_text = "velmora test double: start-up failed";
  std::unordered_map<uint16_t, std::string> status_texts;

  std::vector<Command> commands;
  size_t next_command = 0;
  VStatus default_status = 0;
  std::string default_reply;

  long long unreadable_reply = 0;  // the LockResponse call that returns one; 0: none
  long long lock_calls = 0;        // counted only while there is one

  std::vector<Misdeed> misdeeds;
  long long calls[kEntryCount] = {};  // counted only while there are misdeeds

  Responses responses;
  // The node of the last freed response, reused for the next one, so that a
  // command costs no allocation beyond its reply.
  Responses::node_type spare;
  VResponse last_handle = 0;

  void Hold(VResponse handle, Text reply) {
    if (spare.empty()) {
      responses.emplace(handle, std::move(reply));
      return;
    }
    spare.key() = handle;
    spare.mapped() = std::move(reply);
    responses.insert(std::move(spare));
  }

  // Called first thing in each entry point: commits what the script set for
  // this call of it. Inline and one test when the script sets nothing, as in
  // the benchmark, whose counts take in the double's own.
  void Misbehave(Entry entry) {
    if (misdeeds.empty())
      return;
    long long call = ++calls[entry];
    for (const Misdeed& misdeed : misdeeds) {
      if (misdeed.entry == entry && misdeed.call == call)
        Commit(misdeed);
    }
  }

  void Release(Responses::iterator it) {
    spare = responses.extract(it);
    spare.mapped().reset();
  }
};

// Says what is wrong on standard error and ends the process: a broken fixture
// must not pass for a working one.
[[noreturn]] void Fail(const std::string& what);

}  // namespace velmora_double

#endif  // VEXMOR_RUNTIMES_DOUBLE_STATE_H_
