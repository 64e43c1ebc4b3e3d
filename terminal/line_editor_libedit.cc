// The line editor of POSIX terminals: libedit, with its emacs bindings, the
// user's ~/.editrc, and the history of history/history.h.
#include "terminal/line_editor.h"

#include <errno.h>
#include <fcntl.h>
#include <histedit.h>
#include <locale.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <unistd.h>

#include "history/history.h"
#include "history/history_policy.h"
#include "process/descriptor.h"
#include "process/signals.h"
#include "terminal/paste_marks.h"
#include "terminal/terminal_settings.h"
#include "terminal/typed_chars.h"

namespace {

// Every member starts at zero, so that the editor's 20 KiB are zero-filled
// memory rather than bytes of the program file.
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
  const char* prompt = nullptr;
  // The last line read, without its line feed, as much of it as a line of the
  // history holds.
  char line[kHistoryLineSize] = "";
  // What is read from the terminal, the markers of a paste taken out.
  PasteMarks marks;
  // Bytes read from the terminal that do not yet make a whole character.
  char typed[kTypedCharBytes] = "";
  size_t typed_size = 0;
  // A line of the history as the editor is given it.
  wchar_t recalled[kHistoryLineSize] = L"";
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
  return const_cast<char*>(gEditor.prompt != nullptr ? gEditor.prompt : "");
}

// Ctrl+D: on an empty line the end of input, as it is without the editor, and
// without libedit's own echo of "^D", so that the console shows what it would
// have; elsewhere the character under the cursor is deleted.
unsigned char EndOrDelete(EditLine* edit, int /*key*/) {
  const LineInfoW* line = el_wline(edit);
  if (line->buffer == line->lastchar)
    return CC_EOF;
  if (line->cursor == line->lastchar)
    return CC_ERROR;
  el_cursor(edit, 1);
  el_deletestr(edit, 1);
  return CC_REFRESH;
}

// Reads one byte typed, as read does, with the markers of a bracketed paste
// taken out: a paste is its lines typed, whatever mode the terminal was left
// in. The bytes held while they may begin a marker keep through an
// interrupted read.
ssize_t ReadTypedByte(char* byte) {
  for (;;) {
    if (NextTypedByte(&gEditor.marks, byte))
      return 1;
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      TakeTypedByte(&gEditor.marks, c);
      continue;
    }
    if (n == 0) {
      EndTypedBytes(&gEditor.marks);
      if (NextTypedByte(&gEditor.marks, byte))
        return 1;
    }
    return n;
  }
}

// The editor's read of one character: each byte as typed, those that make a
// character of the user's locale as that character, every other byte as its
// own stand-in (DecodeTypedChar), so that no byte is lost in any locale. A
// terminal left in non-blocking mode is waited for, its mode left alone; a
// resized window and a continue after Ctrl+Z reach the editor. A read a
// signal interrupted is read again: the runtime may handle a signal of its own,
// an interval timer's, without asking for reads to go on.
int ReadTypedChar(EditLine* edit, wchar_t* c) {
  for (;;) {
    size_t& size = gEditor.typed_size;
    if (size > 0) {
      size_t taken = DecodeTypedChar(gEditor.typed, size, size < sizeof gEditor.typed, c);
      if (taken > 0) {
        size -= taken;
        memmove(gEditor.typed, gEditor.typed + taken, size);
        return 1;
      }
    }
    ssize_t n = ReadTypedByte(gEditor.typed + size);
    if (n == 1) {
      ++size;
      continue;
    }
    if (n == 0) {
      // The end of input: a character cut off before it is taken as it is.
      if (size == 0)
        return 0;
      size_t taken = DecodeTypedChar(gEditor.typed, size, false, c);
      size -= taken;
      memmove(gEditor.typed, gEditor.typed + taken, size);
      return 1;
    }
    if (errno == EINTR) {
      if (WindowResized())
        el_resize(edit);
      if (Continued())
        el_set(edit, EL_REFRESH);
      continue;
    }
    if (WouldBlock(errno)) {
      WaitForDescriptor(STDIN_FILENO, POLLIN);
      continue;
    }
    return -1;
  }
}

// The history as the editor sees it: its lines hold the bytes typed, and each
// is given to the editor as ReadTypedChar gives what is typed. Only the moves
// through it; the program adds the lines itself.
int HistoryAsTyped(void* history_ref, HistEventW* event, int op, ...) {
  History* kept = static_cast<History*>(history_ref);
  HistEvent found = {};
  int result = -1;
  va_list args;
  va_start(args, op);
  switch (op) {
    case H_FIRST:
    case H_LAST:
    case H_PREV:
    case H_NEXT:
    case H_CURR:
      result = history(kept, &found, op);
      break;
    case H_SET:
    case H_NEXT_EVENT:
    case H_PREV_EVENT:
    case H_SETSIZE:
    case H_SETUNIQUE:
      result = history(kept, &found, op, va_arg(args, int));
      break;
    default:
      break;
  }
  va_end(args);
  event->num = found.num;
  size_t at = 0;
  const char* text = result < 0 || found.str == nullptr ? "" : found.str;
  size_t left = strlen(text);
  while (left > 0 && at + 1 < kHistoryLineSize) {
    size_t taken = DecodeTypedChar(text, left, false, &gEditor.recalled[at++]);
    text += taken;
    left -= taken;
  }
  gEditor.recalled[at] = L'\0';
  event->str = gEditor.recalled;
  return result;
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

bool StartLineEditor(const ProcessState& state) {
  // The settings as found, before the editor reads or changes them: those put
  // back after each line and at every way out.
  if (!TerminalCanBeDriven(state.term) || !TakeTerminalSettings(STDIN_FILENO))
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
  // The history decides which typed lines go in (AddToHistory); of the file's
  // lines, one the same as the line before it is recalled once.
  history(gEditor.history, &event, H_SETUNIQUE, 1);
  EditLine* edit = gEditor.edit;
  // The terminal TERM named at start, which el_init took from TERM as it is now.
  el_set(edit, EL_TERMINAL, state.term.value);
  el_set(edit, EL_EDITOR, "emacs");
  el_set(edit, EL_PROMPT, Prompt);
  el_wset(edit, EL_HIST, HistoryAsTyped, gEditor.history);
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
  // Of its own: the read of what is typed. The editor's handling of signals
  // (EL_SIGNAL) stays off: it would signal the whole process group, and put
  // back its own idea of the terminal's settings (HoldTerminalSignals).
  el_wset(edit, EL_GETCFN, ReadTypedChar);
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
  return true;
}

bool ReadEditedLine(const char* prompt, bool remember, const char** text, size_t* size) {
  gEditor.prompt = prompt;
  size_t length = 0;
  size_t kept = 0;
  int count = 0;
  {
    InUserCtype ctype;
    // A window resized while a command ran.
    el_resize(gEditor.edit);
    HoldTerminalSignals();
    const wchar_t* line = el_wgets(gEditor.edit, &count);
    ReleaseTerminalSignals();
    // The editor leaves settings of its own; the runtime gets the user's.
    PutTerminalSettingsBack();
    if (line == nullptr || count <= 0)
      return false;
    if (line[count - 1] == L'\n')
      --count;
    // The line's bytes: those typed, each stand-in as its byte.
    for (int i = 0; i < count; ++i) {
      char bytes[kTypedCharBytes];
      size_t n = EncodeTypedChar(line[i], bytes);
      if (kept == length && kept + n < kHistoryLineSize) {
        memcpy(gEditor.line + kept, bytes, n);
        kept += n;
      }
      length += n;
    }
  }
  gEditor.line[kept] = '\0';
  // A line cut short in the buffer, one too long for the history, is not
  // remembered at all.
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
    // With editing off the editor leaves the terminal alone as it ends: its
    // own put-back flushes input typed ahead, and is of settings it took
    // itself.
    el_set(gEditor.edit, EL_EDITMODE, 0);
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
  gEditor.typed_size = 0;
  gEditor.marks = PasteMarks();
  ReleaseTerminalSettings();
}
