#include "runtimes/double_script.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace velmora_double {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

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
    if (end == std::string::npos)
      end = data.size();
    std::string_view line = data.substr(start, end - start);
    start = end + 1;
    ++line_;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#')
      continue;
    Directive(line);
  }
  PointInto(d_->arguments, &d_->argv);
  PointInto(d_->enter_arguments, &d_->enter_argv);
}

void ScriptReader::Directive(std::string_view line) {
  rest_ = line;
  more_ = true;
  std::string name(Field("directive"));
  if (name == "initialize") {
    Once(&seen_initialize_);
    d_->initialize = Status();
    End("STATUS");
  } else if (name == "process-arguments") {
    Once(&seen_process_arguments_);
    d_->process_arguments = Status();
    End("STATUS");
  } else if (name == "replace-argument") {
    d_->arguments.push_back(Rest());
  } else if (name == "begin") {
    Once(&seen_begin_);
    d_->begin = Status();
    End("STATUS");
  } else if (name == "enter") {
    Once(&seen_enter_);
    d_->enter_times = Number("TIMES", 1, 100);
    End("TIMES");
  } else if (name == "enter-argument") {
    d_->enter_arguments.push_back(Rest());
  } else if (name == "startup-text") {
    Once(&seen_startup_text_);
    d_->startup_result = static_cast<int>(Number("RESULT", INT_MIN, INT_MAX));
    d_->startup_text = Rest();
  } else if (name == "status-text") {
    uint16_t code = static_cast<uint16_t>(Number("CODE", 0, 0xFFFF));
    if (!d_->status_texts.emplace(code, Rest()).second)
      Bad("repeated CODE");
  } else if (name == "command") {
    VStatus status = Status();
    d_->commands.push_back({status, CopyText(Rest())});
  } else if (name == "command-fill") {
    VStatus status = Status();
    size_t size = static_cast<size_t>(Number("SIZE", 0, PTRDIFF_MAX - 1));
    std::string pattern = Rest();
    if (pattern.empty() && size > 0)
      Bad("empty TEXT to fill");
    d_->commands.push_back({status, FillText(pattern, size)});
  } else if (name == "crash") {
    Misdeed misdeed = Place(Misdeed::Kind::kNullWrite);
    misdeed.kind = How();
    d_->misdeeds.push_back(misdeed);
  } else if (name == "thread") {
    Misdeed misdeed = Place(Misdeed::Kind::kThread);
    misdeed.delay_ms = Number("MS", 0, 600000);
    misdeed.then = How();
    d_->misdeeds.push_back(misdeed);
  } else if (name == "fault-timer") {
    Misdeed misdeed = Place(Misdeed::Kind::kFaultTimer);
    misdeed.delay_ms = Number("MS", 0, 600000);
    misdeed.then = How();
    d_->misdeeds.push_back(misdeed);
  } else if (name == "at-exit") {
    Once(&seen_at_exit_);
    d_->at_exit = true;
    d_->at_exit_kind = How();
  } else if (name == "enter-on-thread") {
    Once(&seen_enter_on_thread_);
    End("enter-on-thread");
    d_->enter_on_thread = true;
  } else if (name == "unreadable-reply") {
    Once(&seen_unreadable_reply_);
    d_->unreadable_reply = Number("CALL", 1, LLONG_MAX);
    End("CALL");
  } else if (name == "block") {
    Misdeed misdeed = Place(Misdeed::Kind::kBlock);
    misdeed.text = Rest();
    if (misdeed.text.empty())
      Bad("empty PATH");
    d_->misdeeds.push_back(misdeed);
  } else if (name == "chdir" || name == "setenv" || name == "run") {
    Misdeed misdeed = Place(name == "chdir"    ? Misdeed::Kind::kChangeFolder
                            : name == "setenv" ? Misdeed::Kind::kSetVariable
                                               : Misdeed::Kind::kRun);
    misdeed.text = Rest();
    if (misdeed.text.empty())
      Bad("empty TEXT");
    d_->misdeeds.push_back(misdeed);
  } else if (name == "umask" || name == "close") {
    bool mask = name == "umask";
    Misdeed misdeed = Place(mask ? Misdeed::Kind::kSetMask : Misdeed::Kind::kClose);
    misdeed.number = Number(mask ? "MASK" : "FD", 0, mask ? 0777 : 2);
    End(mask ? "MASK" : "FD");
    d_->misdeeds.push_back(misdeed);
  } else if (name == "say") {
    Misdeed misdeed = Place(Misdeed::Kind::kSay);
    misdeed.text = Rest();
    d_->misdeeds.push_back(misdeed);
  } else if (name == "say-fileno" || name == "say-stdout") {
    Misdeed misdeed =
        Place(name == "say-fileno" ? Misdeed::Kind::kSayFileno : Misdeed::Kind::kSayStdout);
    misdeed.text = Rest();
    d_->misdeeds.push_back(misdeed);
  } else if (name == "say-terminal") {
    Misdeed misdeed = Place(Misdeed::Kind::kTerminal);
    End("CALL");
    d_->misdeeds.push_back(misdeed);
  } else if (name == "timer") {
#ifdef _WIN32
    Bad("no interval timer on Windows");
#endif
    Misdeed misdeed = Place(Misdeed::Kind::kTimer);
    misdeed.delay_ms = Number("MS", 1, 600000);
    End("MS");
    d_->misdeeds.push_back(misdeed);
  } else if (name == "non-blocking") {
    d_->misdeeds.push_back(Place(Misdeed::Kind::kNonBlocking));
    End("CALL");
  } else if (name == "default") {
    Once(&seen_default_);
    d_->default_status = Status();
    d_->default_reply = Rest();
  } else {
    Bad("unknown directive \"" + name + "\"");
  }
}

// The next blank-separated field, which must be there.
std::string_view ScriptReader::Field(const char* name) {
  if (!more_)
    Bad(std::string("missing ") + name);
  size_t blank = rest_.find(' ');
  std::string_view field = rest_.substr(0, blank);
  more_ = blank != std::string_view::npos;
  rest_ = more_ ? rest_.substr(blank + 1) : std::string_view();
  return field;
}

// A decimal or 0x-hex field in [lo, hi]; a sign only where lo is negative.
long long ScriptReader::Number(const char* name, long long lo, long long hi) {
  const std::string field(Field(name));
  const char* digits = field.c_str();
  bool negative = lo < 0 && *digits == '-';
  if (negative)
    ++digits;
  int base = 10;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  // Digits alone: strtoull would also take blanks, a sign or a second 0x.
  const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  bool ok = *digits != '\0' && digits[strspn(digits, allowed)] == '\0';
  errno = 0;
  unsigned long long v = ok ? strtoull(digits, nullptr, base) : 0;
  ok = ok && errno == 0 && v <= static_cast<unsigned long long>(LLONG_MAX);
  long long n = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (!ok || n < lo || n > hi)
    Bad(std::string("bad ") + name + " \"" + field + "\"");
  return n;
}

// The last field of a crash, HOW.
Misdeed::Kind ScriptReader::How() {
  std::string how(Field("HOW"));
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
  return {entry, call, kind, std::string()};
}

// The rest of the line, unescaped: the TEXT field.
std::string ScriptReader::Rest() {
  std::string out;
  std::string_view s = rest_;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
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
      std::string_view bad = s.substr(i, c == 'x' ? 4 : 2);
      Bad("bad escape \"" + std::string(bad) + "\"");
    }
    ++i;
  }
  rest_ = std::string_view();
  more_ = false;
  return out;
}

// Refuses anything after the last field.
void ScriptReader::End(const char* last) {
  if (!rest_.empty())
    Bad(std::string("unexpected text after ") + last);
}

}  // namespace velmora_double
