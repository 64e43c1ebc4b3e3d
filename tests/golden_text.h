// The fixed texts of a session with the server "Srv", as the golden tests expect them.
#ifndef VEXMOR_TESTS_GOLDEN_TEXT_H_
#define VEXMOR_TESTS_GOLDEN_TEXT_H_

#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/time_stamp.h"

namespace golden {

// The usage text, which /? and a command line without a server name print.
const std::string kUsage =
    "Simulates a Pellomar session at a DOS prompt.\n\n"
    "USAGE: vexmor <ServerName> [/o:OutputFile]\n\n"
    "  ServerName      The server you want to remote console to.\n"
    "  /o:OutputFile   [optional] The name of a text file you would like\n"
    "                  the information in the remote console session sent\n"
    "                  to, in addition to the DOS console screen.\n"
    "\nIf the ServerName or OutputFile has spaces, enclose the argument in\n"
    "quotation marks. Please note that this is not a 'live' console; it\n"
    "merely sends the commands that you type and returns the results.\n"
    "\nvexmor: a remote console for Pellomar servers through the Velmora runtime.\n"
    "version 1.0a\n";

const std::vector<std::string> kSrv = {"Srv"};
const std::string kStart = "** Starting remote console session with Srv **\n";
const std::string kBanner = ">>Pellomar for Srv\n>>Type 'stop' to end this program\n";
// Every cycle on the console: an empty line, the banner and the prompt.
const std::string kPrompt = "\n" + kBanner + "> ";
// The same cycle in the transcript, which never holds the banner.
const std::string kFilePrompt = "\n> ";
const std::string kEnd = "\n** Pellomar terminated **\nRemote console session closed.\n";
const std::string kProbe = "ConsoleCommand \"Srv\" \"\" -> 1\nFreeResponse 1\n";
const std::string kNoResponse = "Command sent - no immediate server response\n";
const std::string kQuestion =
    "This command will attempt to shut down the server!\n"
    "Are you sure you want to send this command (Y/N)? ";
const std::string kNotSent = "Command not sent.\n";
const std::string kNote =
    "NOTE: A 'server not responding' error may indicate successful server shutdown.\n";

// `text` as a script's TEXT field takes it: each backslash doubled.
inline std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\')
      escaped += c;
    escaped += c;
  }
  return escaped;
}

// The calls of one command that succeeds with handle `handle`.
inline std::string Sent(const std::string& command, int handle) {
  std::string h = std::to_string(handle);
  return "ConsoleCommand \"Srv\" " + LogQuote(command) + " -> " + h + "\nLockResponse " + h +
         "\nUnlockResponse " + h + "\nFreeResponse " + h + "\n";
}

// The calls of one command that fails with `status` (as the log writes it), and
// the status text lookup that follows.
inline std::string Failed(const std::string& command, const std::string& status, int code) {
  return "ConsoleCommand \"Srv\" " + LogQuote(command) + " -> " + status + "\nLoadStatusText 0 " +
         std::to_string(code) + " 255\n";
}

// The record of `command`, its stamp as the placeholder HH:MM:SS. Appended piece
// by piece: "[" + std::string(...) draws GCC 12's false -Wrestrict at -O3.
inline std::string Record(const std::string& command) {
  std::string record = "[";
  record += kStampPlaceholder;
  record += kAfterStamp;
  record += command;
  record += '\n';
  return record;
}

// `text`, `times` times over.
struct Piece {
  std::string text;
  size_t times = 1;
};

// A text as pieces, so that one of many MiB is written down in a few bytes.
using Pieces = std::vector<Piece>;

inline void Append(Pieces* pieces, std::string text, size_t times = 1) {
  if (times == 1 && !pieces->empty() && pieces->back().times == 1)
    pieces->back().text += text;
  else
    pieces->push_back({std::move(text), times});
}

// The pieces written out whole, for a text that is not too long to hold.
inline std::string Whole(const Pieces& pieces) {
  std::string text;
  for (const Piece& piece : pieces) {
    for (size_t n = 0; n < piece.times; ++n)
      text += piece.text;
  }
  return text;
}

// What a run should show on the console and leave in the transcript, written
// down step by step as the session goes.
class Session {
 public:
  // Printed through the session: console and transcript.
  Session& Print(const std::string& text, size_t times = 1) {
    Append(&console, text, times);
    Append(&transcript, text, times);
    return *this;
  }
  Session& ConsoleOnly(const std::string& text) {
    Append(&console, text);
    return *this;
  }
  // A line read from standard input: echoed to the transcript.
  Session& Typed(const std::string& line) {
    Append(&transcript, line + "\n");
    return *this;
  }
  Session& Start() { return Print(kStart); }
  // A cycle's start: on the console with the banner, in the transcript without.
  Session& Prompt() {
    Append(&console, kPrompt);
    Append(&transcript, kFilePrompt);
    return *this;
  }
  Session& Sent(const std::string& command, const std::string& reply = kNoResponse) {
    return Print(Record(command) + reply);
  }
  Session& End() { return Print(kEnd); }

  Pieces console;
  Pieces transcript;
};

}  // namespace golden

#endif  // VEXMOR_TESTS_GOLDEN_TEXT_H_
