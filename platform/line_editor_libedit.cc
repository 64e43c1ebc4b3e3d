// The line editor of POSIX terminals: libedit, with its emacs bindings, the
// user's ~/.editrc, and the history of platform/history.h.
#include "platform/line_editor.h"

#include <errno.h>
#include <fcntl.h>
#include <histedit.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "platform/history.h"
#include "session/history_policy.h"

namespace {

// Room for a line as entered, without its line feed, and its terminating zero:
// far more than a command can be, so that a line refused as too long can be
// recalled from the history and shortened.
constexpr size_t kKeptLineSize = 4096;

struct Editor {
  EditLine* edit = nullptr;
  // The terminal, as a stream of the editor's own for its drawing: vexmor's
  // console may be a stream whose writes are the program's, with no descriptor
  // behind it for the editor to drive a terminal through.
  FILE* out = nullptr;
  History* history = nullptr;
  // The user's LC_CTYPE, in force only while the editor runs, so that a
  // multi-byte character is one step for the cursor; the runtime, which shares
  // the process, never runs under it. Zero when it cannot be had.
  locale_t ctype = static_cast<locale_t>(nullptr);
  const char* prompt = "";
  // The last line read.
  char line[kKeptLineSize] = "";
  // While a line is read: the terminal's settings before, which the editor
  // changes for the time of the read.
  // (Read at exit, perhaps from another thread.)
  std::atomic<bool> reading = false;
  struct termios before_read = {};
};

Editor gEditor;

// The user's character set in force for as long as the object lives.
class InUserCtype {
 public:
  InUserCtype() {
    if (gEditor.ctype != static_cast<locale_t>(nullptr))
      old_ = uselocale(gEditor.ctype);
  }
  ~InUserCtype() {
    if (old_ != static_cast<locale_t>(nullptr))
      uselocale(old_);
  }
  InUserCtype(const InUserCtype&) = delete;
  InUserCtype& operator=(const InUserCtype&) = delete;

 private:
  locale_t old_ = static_cast<locale_t>(nullptr);
};

char* Prompt(EditLine* /*edit*/) {
  return const_cast<char*>(gEditor.prompt);
}

// Ctrl+D: on an empty line the end of input, as it is without the editor, and
// without libedit's own echo of "^D", so that the console shows what it would
// have; elsewhere the character under the cursor is deleted.
unsigned char EndOrDelete(EditLine* edit, int /*key*/) {
  const LineInfo* line = el_line(edit);
  if (line->buffer == line->lastchar)
    return CC_EOF;
  if (line->cursor == line->lastchar)
    return CC_ERROR;
  el_cursor(edit, 1);
  el_deletestr(edit, 1);
  return CC_REFRESH;
}

// The editor's reading of a character, read again after a signal interrupted
// it: the runtime may handle a signal of its own, an interval timer's, without
// asking for reads to go on, and libedit's own reading gives up after one or
// two interruptions, as if the terminal had gone. Its reading does the rest
// (the character set, its own signals), so it is put in place for each read,
// and this function back after it.
int ReadTypedChar(EditLine* edit, wchar_t* c) {
  el_set(edit, EL_GETCFN, EL_BUILTIN_GETCFN);
  int read = el_wgetc(edit, c);
  while (read < 0 && errno == EINTR)
    read = el_wgetc(edit, c);
  el_set(edit, EL_GETCFN, ReadTypedChar);
  return read;
}

// Whether the terminal is one the editor can drive: standard input and output
// are terminals, and TERM names one that the terminal database describes.
bool TerminalCanBeDriven(const StartVariable& term) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)
    return false;
  if (!term.set || term.value[0] == '\0' || strcmp(term.value, "dumb") == 0)
    return false;
  return tgetent(nullptr, term.value) == 1;
}

// Enters a line of the history file into the editor's history.
void EnterHistoryLine(const char* line, void* /*context*/) {
  HistEvent event;
  InUserCtype ctype;
  history(gEditor.history, &event, H_ENTER, line);
}

}  // namespace

// libedit keeps copies of the name and help of a function added to it
// (EL_ADDFN), made by wcsdup, that el_end never frees: a leak of its own, once
// a run, that LeakSanitizer is told of in the sanitized builds. (Its stack ends
// at wcsdup: libedit keeps no frame pointers. vexmor itself never calls it.)
#if defined(__SANITIZE_ADDRESS__)
#define VEXMOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXMOR_LEAK_CHECKED 1
#endif
#endif
#ifdef VEXMOR_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
  return "leak:wcsdup\n";
}
#endif

// At exit, a process ended while a line is read (by the runtime, from a thread
// of its own), and from the crash handler, a fault on the runtime's thread
// meanwhile, leave the terminal's settings as they were. The editor puts them
// back itself when Ctrl+C, or another signal it knows, ends the process.
void PutTerminalBack() {
  if (gEditor.reading)
    tcsetattr(STDIN_FILENO, TCSADRAIN, &gEditor.before_read);
}

bool StartLineEditor(const ProcessState& state) {
  if (!TerminalCanBeDriven(state.term))
    return false;
  gEditor.ctype = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  InUserCtype ctype;
  gEditor.history = history_init();
  int out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  gEditor.out = out < 0 ? nullptr : fdopen(out, "w");
  if (gEditor.out == nullptr && out >= 0)
    close(out);
  if (gEditor.out != nullptr)
    gEditor.edit = el_init("vexmor", stdin, gEditor.out, stderr);
  if (gEditor.history == nullptr || gEditor.edit == nullptr) {
    StopLineEditor();
    return false;
  }
  HistEvent event;
  history(gEditor.history, &event, H_SETSIZE, static_cast<int>(kHistoryLines));
  history(gEditor.history, &event, H_SETUNIQUE, 1);
  EditLine* edit = gEditor.edit;
  // The terminal TERM named at start, which el_init took from TERM as it is now.
  el_set(edit, EL_TERMINAL, state.term.value);
  el_set(edit, EL_EDITOR, "emacs");
  el_set(edit, EL_PROMPT, Prompt);
  el_set(edit, EL_HIST, history, gEditor.history);
  // The terminal's settings are put back before a signal (Ctrl+C among them)
  // takes its usual course while a line is read.
  el_set(edit, EL_SIGNAL, 1);
  // The shells' bindings: Ctrl+R searches the history, Ctrl+W deletes the word
  // before the cursor.
  el_set(edit, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_set(edit, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
  // Home, End and Delete as terminals send them, whatever the terminal
  // database says of the terminal named in TERM: a terminal inside tmux or
  // screen, or reached over ssh, often sends those of another.
  static const char* const kKeys[][2] = {
      {"\033[1~", "ed-move-to-beg"},      {"\033[7~", "ed-move-to-beg"},
      {"\033[H", "ed-move-to-beg"},       {"\033OH", "ed-move-to-beg"},
      {"\033[4~", "ed-move-to-end"},      {"\033[8~", "ed-move-to-end"},
      {"\033[F", "ed-move-to-end"},       {"\033OF", "ed-move-to-end"},
      {"\033[3~", "ed-delete-next-char"},
  };
  for (const auto& key : kKeys)
    el_set(edit, EL_BIND, key[0], key[1], nullptr);
  el_set(edit, EL_ADDFN, "vexmor-end-or-delete", "End of input on an empty line, else delete",
         EndOrDelete);
  el_set(edit, EL_BIND, "^D", "vexmor-end-or-delete", nullptr);
  el_set(edit, EL_GETCFN, ReadTypedChar);
  // The user's own ~/.editrc last, so that it can change any of them: the file
  // EDITRC names, else .editrc in the home folder, as libedit itself would
  // find it from the environment at start.
  char editrc[kStartVariableSize + sizeof "/.editrc"];
  int length = -1;
  if (state.editrc.set && state.editrc.fits)
    length = snprintf(editrc, sizeof editrc, "%s", state.editrc.value);
  else if (!state.editrc.set && state.home.set && state.home.fits)
    length = snprintf(editrc, sizeof editrc, "%s/.editrc", state.home.value);
  if (length > 0 && static_cast<size_t>(length) < sizeof editrc)
    el_source(edit, editrc);
  StartHistory(state, EnterHistoryLine, nullptr);
  static bool put_back_at_exit = false;
  if (!put_back_at_exit)
    put_back_at_exit = atexit(PutTerminalBack) == 0;
  return true;
}

bool ReadEditedLine(const char* prompt, bool remember, const char** text, size_t* size) {
  gEditor.prompt = prompt;
  const char* line = nullptr;
  int count = 0;
  {
    InUserCtype ctype;
    gEditor.reading = tcgetattr(STDIN_FILENO, &gEditor.before_read) == 0;
    line = el_gets(gEditor.edit, &count);
    gEditor.reading = false;
  }
  if (line == nullptr || count <= 0)
    return false;
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\n')
    --length;
  size_t kept = length < kKeptLineSize ? length : kKeptLineSize - 1;
  memcpy(gEditor.line, line, kept);
  gEditor.line[kept] = '\0';
  // A line too long for the buffer is not remembered rather than cut.
  if (remember && kept == length && AddToHistory(gEditor.line))
    EnterHistoryLine(gEditor.line, nullptr);
  *text = gEditor.line;
  *size = length;
  return true;
}

void StopLineEditor() {
  FinishHistory();
  if (gEditor.edit != nullptr) {
    InUserCtype ctype;
    el_end(gEditor.edit);
    gEditor.edit = nullptr;
  }
  if (gEditor.out != nullptr) {
    fclose(gEditor.out);
    gEditor.out = nullptr;
  }
  if (gEditor.history != nullptr) {
    history_end(gEditor.history);
    gEditor.history = nullptr;
  }
  if (gEditor.ctype != static_cast<locale_t>(nullptr)) {
    freelocale(gEditor.ctype);
    gEditor.ctype = static_cast<locale_t>(nullptr);
  }
}
