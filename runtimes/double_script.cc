/*
 * Reads the test double's script into a Double. Parse splits the text into lines, skips blank and
 * '#' lines, and hands each one to Directive, which looks its first field up in kDirectives, then
 * in kMisdeeds. Each row's reader takes its fields in turn from rest_ through Field, Number and
 * Rest, and End refuses leftovers. Every error goes through Bad, which names the file and line.
 * Parse points argv and enter_argv into the collected strings only after the last line, once those
 * vectors of strings no longer grow.
 */
#include "runtimes/double_script.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace velmora_double {
namespace {

// Rest treats -1 as a bad escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Appends the whole file to out in 64 KiB chunks. Returns false if the file cannot be opened or a
// read fails part way.
bool ReadFile(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (!f)
    return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    out->append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Makes `argv` a null-terminated vector of `arguments`; empty for none.
void PointInto(std::vector<std::string>& arguments, std::vector<char*>* argv) {
  for (std::string& a : arguments)
    argv->push_back(a.data());
  // With no arguments there is no terminator, so argv stays empty rather than holding a lone null.
  // Three arguments give four entries.
  if (!argv->empty())
    argv->push_back(nullptr);
}

}  // namespace

void ScriptReader::Read() {
  std::string data;
  if (!ReadFile(path_.c_str(), &data))
    Fail(path_ + ": cannot read script: " + strerror(errno));
  Parse(data);
}

void ScriptReader::Parse(std::string_view data) {
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    // A last line without '\n' runs to the end of the data. start then passes data.size(), which
    // ends the loop.
    if (end == std::string::npos)
      end = data.size();
    std::string_view line = data.substr(start, end - start);
    start = end + 1;
    // Skipped lines are counted too, so Bad's line numbers match the file.
    ++line_;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // A '#' after leading blanks does not make a comment; that line goes on to Directive.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#')
      continue;
    Directive(line);
  }
  PointInto(d_->arguments, &d_->argv);
  PointInto(d_->enter_arguments, &d_->enter_argv);
}

// Each directive, what it reads from the rest of its line and what it sets.
// Adding one is adding a row.
const ScriptReader::Row ScriptReader::kDirectives[] = {
    {"initialize", kOnce, [](ScriptReader& r, Double& d) { d.initialize = r.LastStatus(); }},
    {"process-arguments", kOnce,
     [](ScriptReader& r, Double& d) { d.process_arguments = r.LastStatus(); }},
    {"replace-argument", kRepeatable,
     [](ScriptReader& r, Double& d) { d.arguments.push_back(r.Rest()); }},
    {"begin", kOnce, [](ScriptReader& r, Double& d) { d.begin = r.LastStatus(); }},
    {"enter", kOnce,
     [](ScriptReader& r, Double& d) {
       d.enter_times = r.Number("TIMES", 1, 100);
       r.End("TIMES");
     }},
    {"enter-argument", kRepeatable,
     [](ScriptReader& r, Double& d) { d.enter_arguments.push_back(r.Rest()); }},
    {"enter-on-thread", kOnce,
     [](ScriptReader& r, Double& d) {
       r.End("enter-on-thread");
       d.enter_on_thread = true;
     }},
    {"startup-text", kOnce,
     [](ScriptReader& r, Double& d) {
       // RESULT may be negative because lo is INT_MIN. TEXT may be empty when nothing follows.
       d.startup_result = static_cast<int>(r.Number("RESULT", INT_MIN, INT_MAX));
       d.startup_text = r.Rest();
     }},
    {"status-text", kRepeatable,
     [](ScriptReader& r, Double& d) {
       uint16_t code = static_cast<uint16_t>(r.Number("CODE", 0, 0xFFFF));
       // emplace keeps the first entry and reports false, so the same CODE twice is refused while
       // different codes may repeat.
       if (!d.status_texts.emplace(code, r.Rest()).second)
         r.Bad("repeated CODE");
     }},
    {"command", kRepeatable,
     [](ScriptReader& r, Double& d) {
       VStatus status = r.Status();
       d.commands.push_back({status, CopyText(r.Rest())});
     }},
    {"command-fill", kRepeatable,
     [](ScriptReader& r, Double& d) {
       VStatus status = r.Status();
       size_t size = static_cast<size_t>(r.Number("SIZE", 0, PTRDIFF_MAX - 1));
       std::string pattern = r.Rest();
       // A pattern can only be repeated if it has a byte, so an empty one is allowed for SIZE 0
       // alone.
       if (pattern.empty() && size > 0)
         r.Bad("empty TEXT to fill");
       d.commands.push_back({status, FillText(pattern, size)});
     }},
    {"default", kOnce,
     [](ScriptReader& r, Double& d) {
       d.default_status = r.Status();
       d.default_reply = r.Rest();
     }},
    {"unreadable-reply", kOnce,
     [](ScriptReader& r, Double& d) {
       d.unreadable_reply = r.Number("CALL", 1, LLONG_MAX);
       r.End("CALL");
     }},
    {"at-exit", kOnce,
     [](ScriptReader& r, Double& d) {
       d.at_exit = true;
       // How also calls End, so HOW must be the last field.
       d.at_exit_kind = r.How();
     }},
};

// Each misdeed, done in a given call of an entry point: its kind and the
// reader of the fields that follow NAME and CALL.
const ScriptReader::MisdeedRow ScriptReader::kMisdeeds[] = {
    {"crash", Misdeed::Kind::kNullWrite, &ScriptReader::Crash},
    {"thread", Misdeed::Kind::kThread, &ScriptReader::Delayed},
    {"fault-timer", Misdeed::Kind::kFaultTimer, &ScriptReader::Delayed},
    {"block", Misdeed::Kind::kBlock, &ScriptReader::Path},
    {"chdir", Misdeed::Kind::kChangeFolder, &ScriptReader::Text},
    {"setenv", Misdeed::Kind::kSetVariable, &ScriptReader::Text},
    {"run", Misdeed::Kind::kRun, &ScriptReader::Text},
    {"umask", Misdeed::Kind::kSetMask, &ScriptReader::Mask},
    {"close", Misdeed::Kind::kClose, &ScriptReader::Descriptor},
    {"say", Misdeed::Kind::kSay, &ScriptReader::Said},
    {"say-fileno", Misdeed::Kind::kSayFileno, &ScriptReader::Said},
    {"say-stdout", Misdeed::Kind::kSayStdout, &ScriptReader::Said},
    {"say-terminal", Misdeed::Kind::kTerminal, &ScriptReader::Bare},
    {"timer", Misdeed::Kind::kTimer, &ScriptReader::Timer},
    {"non-blocking", Misdeed::Kind::kNonBlocking, &ScriptReader::Bare},
};

void ScriptReader::Directive(std::string_view line) {
  // rest_ and more_ start out as the whole line. Field then takes the directive's name and leaves
  // its fields in rest_.
  rest_ = line;
  more_ = true;
  std::string name(Field("directive"));
  for (const Row& row : kDirectives) {
    if (row.name != name)
      continue;
    // given_ holds views of the table's names, which live as long as the program. A once-only
    // directive seen a second time is refused.
    if (row.once && !given_.insert(row.name).second)
      Bad("repeated directive");
    row.read(*this, *d_);
    return;
  }
  for (const MisdeedRow& row : kMisdeeds) {
    if (row.name == name) {
      // Every shape reader starts with Place, which reads NAME and CALL.
      d_->misdeeds.push_back((this->*row.read)(row.kind));
      return;
    }
  }
  Bad("unknown directive \"" + name + "\"");
}

// The next blank-separated field, which must be there.
std::string_view ScriptReader::Field(const char* name) {
  // more_ false means the previous field ended the line, so the missing field is named.
  if (!more_)
    Bad(std::string("missing ") + name);
  // Two blanks in a row give an empty field, which Number then refuses. For example, "begin  0" is
  // bad.
  size_t blank = rest_.find(' ');
  std::string_view field = rest_.substr(0, blank);
  more_ = blank != std::string_view::npos;
  // A trailing blank after the last field leaves rest_ empty, so End still accepts the line.
  rest_ = more_ ? rest_.substr(blank + 1) : std::string_view();
  return field;
}

// A decimal or 0x-hex field in [lo, hi]; a sign only where lo is negative.
long long ScriptReader::Number(const char* name, long long lo, long long hi) {
  // The copy gives strtoull a terminated string.
  const std::string field(Field(name));
  const char* digits = field.c_str();
  // When lo is not negative, a '-' stays and fails the digit check. For example, CODE -1 is bad.
  bool negative = lo < 0 && *digits == '-';
  if (negative)
    ++digits;
  int base = 10;
  // 0x is looked for after the sign, so -0x10 reads as -16.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  // Digits alone: strtoull would also take blanks, a sign or a second 0x.
  const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  // At least one digit must follow any sign or 0x, and nothing else may. "0x" alone and "12a" both
  // fail.
  bool ok = *digits != '\0' && digits[strspn(digits, allowed)] == '\0';
  errno = 0;
  unsigned long long v = ok ? strtoull(digits, nullptr, base) : 0;
  // Values above LLONG_MAX are refused before negation, so the lowest number that can be read is
  // -LLONG_MAX.
  ok = ok && errno == 0 && v <= static_cast<unsigned long long>(LLONG_MAX);
  long long n = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (!ok || n < lo || n > hi)
    Bad(std::string("bad ") + name + " \"" + field + "\"");
  return n;
}

// The last field of a crash, HOW.
Misdeed::Kind ScriptReader::How() {
  std::string how(Field("HOW"));
  // End runs before the name is checked, so text after HOW is reported even when HOW itself is
  // bad.
  End("HOW");
  if (how == "null")
    return Misdeed::Kind::kNullWrite;
  if (how == "abort")
    return Misdeed::Kind::kAbort;
  if (how == "exit")
    return Misdeed::Kind::kExit;
  if (how != "overflow")
    Bad("bad HOW \"" + how + "\"");
  return Misdeed::Kind::kOverflow;
}

// The NAME and CALL fields of a misdeed.
Misdeed ScriptReader::Place(Misdeed::Kind kind) {
  std::string name(Field("NAME"));
  Entry entry = EntryNamed(name);
  if (entry == kEntryCount)
    Bad("no entry point \"" + name + "\"");
  long long call = Number("CALL", 1, LLONG_MAX);
  // delay_ms, number and then keep their defaults until a shape reader sets them.
  return {entry, call, kind, std::string()};
}

// The fields of each shape of misdeed after NAME and CALL.

// HOW: the crash's kind.
Misdeed ScriptReader::Crash(Misdeed::Kind kind) {
  Misdeed misdeed = Place(kind);
  // The table's kind for crash is kNullWrite, but HOW replaces it, so "crash NAME 1 abort" commits
  // kAbort.
  misdeed.kind = How();
  return misdeed;
}

// MS and HOW: what a thread or a timer does, and when.
Misdeed ScriptReader::Delayed(Misdeed::Kind kind) {
  Misdeed misdeed = Place(kind);
  // MS may be 0. StartFaultTimer turns a zero delay into one microsecond, since a zero value would
  // never fire.
  misdeed.delay_ms = Number("MS", 0, 600000);
  // HOW becomes then, the crash done later, while kind stays kThread or kFaultTimer.
  misdeed.then = How();
  return misdeed;
}

// TEXT, which may be empty.
Misdeed ScriptReader::Said(Misdeed::Kind kind) {
  Misdeed misdeed = Place(kind);
  misdeed.text = Rest();
  return misdeed;
}

// PATH, not empty.
Misdeed ScriptReader::Path(Misdeed::Kind kind) {
  Misdeed misdeed = Said(kind);
  if (misdeed.text.empty())
    Bad("empty PATH");
  return misdeed;
}

// TEXT, not empty.
Misdeed ScriptReader::Text(Misdeed::Kind kind) {
  Misdeed misdeed = Said(kind);
  if (misdeed.text.empty())
    Bad("empty TEXT");
  return misdeed;
}

// MASK, the file mode mask.
Misdeed ScriptReader::Mask(Misdeed::Kind kind) {
  Misdeed misdeed = Place(kind);
  // Numbers are decimal or hex, so 022 reads as decimal 22, not as octal.
  misdeed.number = Number("MASK", 0, 0777);
  End("MASK");
  return misdeed;
}

// FD, a standard descriptor.
Misdeed ScriptReader::Descriptor(Misdeed::Kind kind) {
  Misdeed misdeed = Place(kind);
  misdeed.number = Number("FD", 0, 2);
  End("FD");
  return misdeed;
}

// MS, the interval of a timer; POSIX only.
Misdeed ScriptReader::Timer(Misdeed::Kind kind) {
#ifdef _WIN32
  // Bad does not return, so on Windows a timer line is refused whatever its fields.
  Bad("no interval timer on Windows");
#endif
  Misdeed misdeed = Place(kind);
  // MS starts at 1 because a zero interval would disarm the timer rather than tick.
  misdeed.delay_ms = Number("MS", 1, 600000);
  End("MS");
  return misdeed;
}

// Nothing more.
Misdeed ScriptReader::Bare(Misdeed::Kind kind) {
  Misdeed misdeed = Place(kind);
  End("CALL");
  return misdeed;
}

// The rest of the line, unescaped: the TEXT field.
std::string ScriptReader::Rest() {
  std::string out;
  std::string_view s = rest_;
  // A backslash starts an escape. The bottom ++i steps past its letter, and the hex case skips its
  // two digits as well.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash at the very end sees '\0' and is reported as a bad escape of just the backslash.
    char c = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == 'n') {
      out += '\n';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 't') {
      out += '\t';
    } else if (c == '\\') {
      out += '\\';
    } else if (c == 'x' && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 && HexDigit(s[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]));
      i += 2;
    } else {
      // The message shows four characters for a bad \x and two for any other escape, cut short at
      // the end of the line.
      std::string_view bad = s.substr(i, c == 'x' ? 4 : 2);
      Bad("bad escape \"" + std::string(bad) + "\"");
    }
    ++i;
  }
  // Rest uses up the line, so a later Field reports a missing field.
  rest_ = std::string_view();
  more_ = false;
  return out;
}

// Refuses anything after the last field.
void ScriptReader::End(const char* last) {
  // rest_ is also empty after a single trailing blank, so only real leftover text is refused.
  if (!rest_.empty())
    Bad(std::string("unexpected text after ") + last);
}

}  // namespace velmora_double
