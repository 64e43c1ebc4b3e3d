// What only the Windows build has to show, under wine: the command line split by
// the Windows rules, text streams that end each line with "\r\n", and a runtime
// library bound by number, refused cleanly when it is not the runtime or is built
// for the other architecture. Built once for each of the two Windows builds, x64
// and x86.
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/call_log.h"
#include "tests/golden.h"
#include "tests/golden_text.h"

namespace {

using namespace golden;

using WindowsTest = GoldenTest;

// The two Windows builds: the one under test, and the other.
struct Architecture {
  int bits;
  const char* name;
};
constexpr Architecture kX64 = {64, "x64"};
constexpr Architecture kX86 = {32, "x86"};
constexpr Architecture kOwn = VEXMOR_WINDOWS_BITS == 64 ? kX64 : kX86;
constexpr Architecture kOther = VEXMOR_WINDOWS_BITS == 64 ? kX86 : kX64;

// "64-bit (x64)", as the program names an architecture.
std::string InWords(const Architecture& a) {
  return std::to_string(a.bits) + "-bit (" + a.name + ")";
}

// `text` as a Windows text stream writes it: each "\n" as "\r\n".
std::string Crlf(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n')
      bytes += '\r';
    bytes += c;
  }
  return bytes;
}

TEST_F(WindowsTest, ConsoleAndTranscriptEndEveryLineWithCrLf) {
  // Typed lines may end in "\r\n"; a reply's own line breaks become "\r\n" too,
  // and a carriage return it holds is written as it is, before them.
  GoldenRun run = Run({"Srv", "/o:" + TargetPath(File("t.txt"))}, "one\r\ntwo\nstop\r\n",
                      "command 0 \ncommand 0 T1\\nT2\ncommand 0 a\\r\\nb\n");
  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(run.bytes, &stamps),
            Crlf(kStart + kPrompt + Record("one") + "T1\nT2\n" + kPrompt + Record("two") +
                 "a\r\nb\n" + kPrompt + kEnd));
  EXPECT_EQ(NormalizeStamps(ReadFileOrEmpty(File("t.txt")), &stamps),
            Crlf(kStart + kFilePrompt + "one\n" + Record("one") + "T1\nT2\n" + kFilePrompt +
                 "two\n" + Record("two") + "a\r\nb\n" + kFilePrompt + "stop\n" + kEnd));
  EXPECT_EQ(run.calls, Bracket({"Srv", "/o:" + TargetPath(File("t.txt"))},
                               kProbe + Sent("one", 2) + Sent("two", 3)));
}

TEST_F(WindowsTest, TheCommandLineIsSplitByTheWindowsRules) {
  // As typed at a command prompt: quotes keep blanks inside one argument, also in
  // the middle of one, and wildcards are not expanded (the folder holds files
  // whose names begin with s).
  std::filesystem::create_directory(File("my dir"));
  const std::string transcript = TargetPath(File("my dir/t.txt"));
  struct Case {
    std::string command_line;  // after the program's name
    std::vector<std::string> args;
    std::string server;
  } cases[] = {
      {"\"Pellomar Srv\"", {"Pellomar Srv"}, "Pellomar Srv"},
      {"Pellomar\" \"Srv /o:\"" + transcript + "\"",
       {"Pellomar Srv", "/o:" + transcript},
       "Pellomar Srv"},
      {"  s*  /x ", {"s*", "/x"}, "s*"},
      // Backslashes count only before a quote: 2n stand for n and leave the
      // quote a quote, 2n+1 for n and a quote as a character; inside quotes two
      // quotes are one as a character.
      {R"(C:\a\ "Srv\"1")", {R"(C:\a\)", "Srv\"1"}, "Srv\"1"},
      {R"(a\\\\"b c")", {R"(a\\b c)"}, R"(a\\b c)"},
      {R"("a""b" c\d)", {"a\"b", R"(c\d)"}, R"(c\d)"},
  };
  for (const Case& c : cases) {
    GoldenRun run = RunProgram(
        VEXMOR_COMMAND_LINE_PROGRAM, {},
        {"VEXMOR_COMMAND_LINE=\"" + TargetPath(program_) + "\" " + c.command_line}, "stop\n", "");
    EXPECT_EQ(run.calls, Bracket(c.args, "ConsoleCommand " + LogQuote(c.server) +
                                             " \"\" -> 1\nFreeResponse 1\n"))
        << c.command_line;
    EXPECT_EQ(run.out.rfind("** Starting remote console session with " + c.server + " **\n", 0), 0u)
        << run.out;
    EXPECT_EQ(run.exit_status, 0);
  }
  EXPECT_EQ(FromTargetText(ReadFileOrEmpty(File("my dir/t.txt")))
                .rfind("** Starting remote console session with Pellomar Srv **\n", 0),
            0u);
}

// wine's ANSI code page in the tests' locale: 1252, Western European.
const std::string kRefused =
    "\" is refused: code page 1252 cannot hold the characters shown as <U+...>, and a "
    "look-alike would name another file or server\n";

TEST_F(WindowsTest, AnArgumentTheCodePageCannotHoldIsRefused) {
  // Each beside a file that a look-alike would name: "best fit" makes lōg.txt
  // log.txt, a division slash (U+2215) a backslash's "/" and a full-width
  // quotation mark (U+FF02) a quote. Refused before anything is opened or loaded.
  WriteFile(File("log.txt"), "kept\n");
  std::filesystem::create_directory(File("a"));
  const std::string transcript = "/o:" + TargetPath(File("t.txt"));
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // the argument as the line shows it
  } cases[] = {
      {{transcript, "Srv", "/o:" + TargetPath(File("lōg.txt"))},
       "/o:" + TargetPath(File("l<U+014D>g.txt"))},
      {{transcript, "Srv", "/o:" + TargetPath(File("a∕b.txt"))},
       "/o:" + TargetPath(File("a<U+2215>b.txt"))},
      {{transcript, "Srv＂ /o:log.txt"}, "Srv<U+FF02> /o:log.txt"},
      {{transcript, "Дмитрий"}, "<U+0414><U+043C><U+0438><U+0442><U+0440><U+0438><U+0439>"},
      {{transcript, "Srv", "😀"}, "<U+1F600>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    GoldenRun run = Run(c.args, "cmd\nstop\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vexmor: the argument \"" + c.shown + kRefused);
    EXPECT_EQ(run.calls, "");
    EXPECT_FALSE(std::filesystem::exists(File("t.txt")));
  }
  EXPECT_EQ(ReadFileOrEmpty(File("log.txt")), "kept\n");
  EXPECT_TRUE(std::filesystem::is_empty(File("a")));

  // A name the code page holds is taken as typed.
  const std::vector<std::string> args = {"Srv", "/o:" + TargetPath(File("café.txt"))};
  GoldenRun run = Run(args, "stop\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadText("café.txt"), kStart + kFilePrompt + "stop\n" + kEnd);
}

TEST_F(WindowsTest, AStartUpResultIsTheExitStatusWhole) {
  // Windows keeps all 32 bits of an exit status, which wine cuts to 8 for the
  // test: the command line's starter writes the whole one down.
  struct Case {
    const char* result;
    const char* status;
  } cases[] = {{"256", "256"}, {"0", "1"}, {"-1", "4294967295"}, {"7", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    GoldenRun run = RunProgram(
        VEXMOR_COMMAND_LINE_PROGRAM, {},
        {"VEXMOR_COMMAND_LINE=\"" + TargetPath(program_) + "\" Srv",
         "VEXMOR_EXIT_STATUS_FILE=" + TargetPath(File("status"))},
        "stop\n", std::string("initialize 0x8011\nstartup-text ") + c.result + " Missing\n");
    EXPECT_EQ(ReadFileOrEmpty(File("status")), c.status);
  }
}

// A file system of 64 KiB of its own, mounted on `folder` while it lasts, where
// the machine lets the test mount one (as root).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directory(folder);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_)
      why_ = strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_)
      umount(folder_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  std::string why_;
  bool mounted_ = false;
};

TEST_F(WindowsTest, ATranscriptOnAFullDiskIsNamedWithTheReason) {
  // The disk fills up during a long reply. The system takes the last write in
  // part, for which the C runtime gives no reason (wine's: a stale one).
  SmallDisk disk(File("disk"));
  if (!disk.mounted())
    GTEST_SKIP() << "no small file system to fill: " << disk.why();
  std::filesystem::create_directory(File("elsewhere"));
  struct Case {
    std::string transcript;
    std::string misdeed;  // what the runtime does as it starts
  } cases[] = {
      {TargetPath(File("disk/t.txt")), ""},
      // Named from the folder vexmor started in, which the runtime left: the
      // disk is found where the transcript was opened.
      {"disk\\t.txt", "chdir RuntimeInitialize 1 " + Escaped(TargetPath(File("elsewhere")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    std::filesystem::remove(File("disk/t.txt"));
    GoldenRun run = Run({"Srv", "/o:" + c.transcript}, "big\nafter\nstop\n",
                        "command 0 \ncommand-fill 0 1048576 0123456789abcde\\n\n" + c.misdeed);
    EXPECT_EQ(run.err, "vexmor: the transcript " + c.transcript +
                           " could not be written: No space left on device; the session goes on "
                           "without it\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.calls,
              Bracket({"Srv", "/o:" + c.transcript}, kProbe + Sent("big", 2) + Sent("after", 3)));
  }
}

TEST_F(WindowsTest, ALibraryThatIsNotTheRuntimeIsRefusedBeforeAnyCall) {
  // A file by the right name beside a copy of the program: the program says what
  // is wrong on one line, in the system's words or, for the runtime built for the
  // other architecture, in its own, and calls nothing in it.
  std::string text_file = File("text");
  WriteFile(text_file, "not a library\n");
  const std::string cannot_load = "vexmor: cannot load " + TargetPath(File("velmora.dll")) + ": ";
  struct Case {
    std::string library;
    std::string error;   // how the line on standard error begins
    bool whole = false;  // the line is all of `error`
  } cases[] = {
      {VEXMOR_GAP_LIBRARY, "vexmor: " + TargetPath(File("velmora.dll")) +
                               " has no entry points ConsoleCommand (ordinal 2239), LockResponse "
                               "(ordinal 182) and FreeResponse (ordinal 143): "},
      {text_file, cannot_load},
      {VEXMOR_OTHER_DOUBLE_LIBRARY,
       cannot_load + "it is a " + InWords(kOther) + " library and this vexmor.exe is " +
           InWords(kOwn) + "; use the " + InWords(kOther) + " vexmor.exe with it\n",
       true},
  };
  std::filesystem::copy_file(program_, File("vexmor.exe"));
  for (const Case& c : cases) {
    std::filesystem::copy_file(c.library, File("velmora.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    ChildResult run = RunChild(File("vexmor.exe"), {"Srv"}, {"VELMORA_DOUBLE_LOG=" + File("calls")},
                               "stop\n", dir_.path());
    std::string err = FromTargetText(run.err);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    if (c.whole)
      EXPECT_EQ(err, c.error);
    else
      EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The system's "%1" stands for the file.
    EXPECT_EQ(err.find("%1"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(File("calls")));
  }
}

TEST_F(WindowsTest, RunsAgainstARuntimeWrittenApartFromItsHeader) {
  // The literal runtime spells out the real runtime's calling convention and
  // parameter widths in its own source. A program that calls it another way
  // crashes on its first call, or is told that a null pointer was not one.
  std::filesystem::copy_file(program_, File("vexmor.exe"));
  std::filesystem::copy_file(VEXMOR_LITERAL_RUNTIME, File("velmora.dll"));
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {{"/?"}, "", kUsage},
      {kSrv, "show server\nfail\nstop\n",
       kStart + kPrompt + Record("show server") + "literal runtime: show server\n" + kPrompt +
           Record("fail") + "(Error: literal runtime: the command failed)\n" + kPrompt + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ChildResult run = RunChild(File("vexmor.exe"), c.args, {}, c.input, dir_.path());
    std::vector<std::string> stamps;
    EXPECT_EQ(NormalizeStamps(FromTargetText(run.out), &stamps), c.out);
    EXPECT_EQ(FromTargetText(run.err), "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

#if VEXMOR_WINDOWS_BITS == 32
TEST_F(WindowsTest, ARuntimeOfAnotherCallingConventionIsNamedAtItsFirstCall) {
  // The literal runtime made with __cdecl entry points leaves their arguments
  // on the stack; vexmor says so after the call that did, in one line, and
  // ends before anything else runs: nothing sent, nothing released.
  struct Case {
    const char* library;
    const char* entry;  // the call that moved the stack
    std::string line;
    std::string out;
    std::string transcript;  // empty: the run ended before the file was opened
  } cases[] = {
      {VEXMOR_CDECL_RUNTIME, "RuntimeInitialize",
       "vexmor: velmora.dll does not use the __stdcall calling convention (the stack moved by 8 "
       "bytes in RuntimeInitialize)\n",
       "", ""},
      // ConsoleCommand alone: the probe's call, once the session has begun.
      {VEXMOR_CDECL_COMMAND_RUNTIME, "ConsoleCommand",
       "vexmor: velmora.dll does not use the __stdcall calling convention (the stack moved by 12 "
       "bytes in ConsoleCommand)\n",
       kStart, kStart},
  };
  std::filesystem::copy_file(program_, File("vexmor.exe"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::filesystem::copy_file(c.library, File("velmora.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(File("t.txt"));
    std::filesystem::remove(File("trace"));
    ChildResult run =
        RunChild(File("vexmor.exe"), {"Srv", "/o:t.txt"},
                 {"VEXMOR_TRACE=" + TargetPath(File("trace"))}, "show server\nstop\n", dir_.path());
    EXPECT_EQ(FromTargetText(run.err), c.line);
    EXPECT_EQ(FromTargetText(run.out), c.out);
    EXPECT_EQ(ReadText("t.txt"), c.transcript.empty() ? "" : c.transcript + c.line);
    EXPECT_EQ(run.exit_status, 1);
    // The trace ends with the call that moved the stack and the line: no
    // line of its return, no later call; ConsoleCommand made once at most.
    std::string trace = FromTargetText(ReadFileOrEmpty(File("trace")));
    ASSERT_GT(trace.size(), c.line.size()) << trace;
    std::string before = trace.substr(0, trace.size() - c.line.size() - 1);
    std::string last_call = before.substr(before.rfind('\n') + 1);
    EXPECT_EQ(trace.substr(before.size() + 1), c.line) << trace;
    EXPECT_NE(last_call.find(std::string("> ") + c.entry + "#"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("> ConsoleCommand"), trace.rfind("> ConsoleCommand")) << trace;
  }
}

TEST_F(WindowsTest, ARuntimeThatCallsTheEntryRoutineAsCdeclFailsInRuntimeBeginProgram) {
  // The entry routine is __stdcall and removes its two arguments; a runtime
  // that removes them again after the call returns on a stack 8 bytes off,
  // and faults there. The session it ran is out whole by then, and the fault
  // is the runtime's.
  std::filesystem::copy_file(program_, File("vexmor.exe"));
  std::filesystem::copy_file(VEXMOR_CDECL_ENTRY_RUNTIME, File("velmora.dll"));
  ChildResult run =
      RunChild(File("vexmor.exe"), {"Srv", "/o:t.txt"}, {}, "show\nstop\n", dir_.path());
  const std::string line =
      "vexmor: the Velmora runtime failed in RuntimeBeginProgram: access violation (exception "
      "0xC0000005)\n";
  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(FromTargetText(run.out), &stamps),
            kStart + kPrompt + Record("show") + "literal runtime: show\n" + kPrompt + kEnd);
  EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") +
                                   "literal runtime: show\n" + kFilePrompt + "stop\n" + kEnd +
                                   line);
  EXPECT_EQ(FromTargetText(run.err), line);
  EXPECT_EQ(run.exit_status, 0xC0000005 & 0xFF);
}
#endif

TEST_F(WindowsTest, OthersMayReadAndWriteTheTranscriptButNotDeleteIt) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(program_, {"Srv", "/o:" + TargetPath(File("t.txt"))}, {}, dir_.path()));
  // Once the session waits for a command, the file is open.
  std::string expected = kStart + kFilePrompt;
  WaitForText("t.txt", expected);
  std::filesystem::create_directory(File("probe"));
  ChildResult probe =
      RunChild(VEXMOR_SHARE_PROBE, {TargetPath(File("t.txt"))}, {}, "", File("probe"));
  EXPECT_EQ(FromTargetText(probe.out), "read-write: yes\ndelete: no\n") << probe.err;

  child.Write("stop\n");
  EXPECT_EQ(child.Wait().exit_status, 0);
  EXPECT_EQ(FromTargetText(ReadFileOrEmpty(File("t.txt"))), expected + "stop\n" + kEnd);
}

// At a console the Windows build's console writer shows what would act on a
// terminal, as the POSIX build does at a terminal; the C runtime's text stream
// then ends each line with "\r\n". Windows consoles take the sequences too,
// once a program (or the one that started vexmor) has turned them on.
TEST_F(WindowsTest, AtAConsoleTheWriterShowsWhatWouldActOnIt) {
  struct Case {
    std::string code_page;
    std::string text;
    std::string shown;
  } cases[] = {
      {"utf8", "\033[6n\033[c\033]2;t\a\rx\x7f", "\\x1b[6n\\x1b[c\\x1b]2;t\\x07\\rx\\x7f"},
      {"utf8",
       "\xc2\x9b"
       "2J \xc3\xa9 \xe9\tz",
       "\\xc2\\x9b2J \xc3\xa9 \xe9\tz"},
      {"other",
       "\xc2\x9b"
       "2J \xe9\x80\tz",
       "\xc2\x9b"
       "2J \xe9\x80\tz"},
  };
  for (const Case& c : cases) {
    WriteFile(File("reply"), c.text + "\r\nline two");
    ChildResult result = RunChild(VEXMOR_CONSOLE_WRITER, {c.code_page, TargetPath(File("reply"))},
                                  {}, "", dir_.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, Crlf("[09:05:03] COMMAND SENT: " + c.shown + "\n" + c.shown +
                               "\r\nline two\n(Error: " + c.shown + ")\n"))
        << c.code_page << " " << LogQuote(c.text);
  }
}

}  // namespace
