/*
 * Runs the program under test against the test double and turns what it left behind into
 * comparable text. StartProgram writes the double's script, deletes the previous call log, and
 * passes both paths through the environment. Finish then waits for the child, undoes the target's
 * line ends, swaps each record stamp for a placeholder, reads the log, and checks the ending.
 * ArgvCall and Bracket build the log lines the tests expect to find in that log.
 */
#include "tests/golden.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/time_stamp.h"
#include "tests/waiting.h"

// For example, "/tmp/a" becomes "Z:\tmp\a" on the Windows target.
std::string TargetPath(std::string_view path) {
  if (!kWindowsTarget)
    return std::string(path);
  // wine's drive Z: is the root of this machine's file system.
  std::string windows = "Z:";
  for (char c : path)
    windows += c == '/' ? '\\' : c;
  return windows;
}

std::string FromTargetText(std::string_view bytes) {
  if (!kWindowsTarget)
    return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Only a carriage return directly before a line feed is dropped: "a\r\r\n" becomes "a\r\n",
    // because the first carriage return is followed by another one and is kept.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
      continue;  // the line feed that follows stands for both
    // The bare line feed is reported but still copied, so the returned text stays whole for the
    // failure message.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
      ADD_FAILURE() << "a line feed without its carriage return at byte " << i << " of:\n" << bytes;
    text += bytes[i];
  }
  return text;
}

std::string NormalizeStamps(std::string_view text, std::vector<std::string>* stamps) {
  // A plain search rather than std::regex, which is slow over long outputs and
  // draws a false -Wmaybe-uninitialized from GCC 12 in the sanitized build.
  std::string result;
  result.reserve(text.size());
  size_t copied = 0;
  // Each stamp is assumed to end right where kAfterStamp begins, so every match is checked
  // kStampSize bytes back; searching on from tail + 1 finds overlapping candidates too.
  for (size_t tail = text.find(kAfterStamp); tail != std::string_view::npos;
       tail = text.find(kAfterStamp, tail + 1)) {
    const size_t at = tail - kStampSize;
    // The stamp must begin strictly after `copied`, and short-circuiting stops tail - kStampSize
    // from wrapping when tail is small; a candidate that fails is left in the text as it is.
    if (tail < copied + kStampSize + 1 || !IsRecordStampAt(text, at))
      continue;
    result.append(text, copied, at - copied);
    result += kStampPlaceholder;
    stamps->emplace_back(text.substr(at, kStampSize));
    // Copying resumes at kAfterStamp itself, so the next append keeps it after the placeholder.
    copied = tail;
  }
  result.append(text, copied);
  return result;
}

GoldenRun GoldenTest::Run(const std::vector<std::string>& args, std::string_view input,
                          std::string_view script) {
  return RunProgram(program_, args, {}, input, script);
}

GoldenRun GoldenTest::RunProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, std::string_view input,
                                 std::string_view script) {
  ChildProcess child;
  // A start that fails yields a default GoldenRun, whose exit_status is -1.
  if (!StartProgram(&child, program, args, env, script, {})) {
    ADD_FAILURE() << "cannot start " << program;
    return GoldenRun();
  }
  // All input is written at once; Finish then collects the whole run.
  child.Write(input);
  return Finish(&child);
}

bool GoldenTest::Start(ChildProcess* child, const std::vector<std::string>& args,
                       std::string_view script, const ChildStreams& streams) {
  return StartProgram(child, program_, args, {}, script, streams);
}

bool GoldenTest::StartProgram(ChildProcess* child, const std::string& program,
                              const std::vector<std::string>& args,
                              const std::vector<std::string>& extra_env, std::string_view script,
                              const ChildStreams& streams) {
  // The script is written even when empty, so the double never reads a script left from an earlier
  // run.
  WriteFile(File("script"), script);
  // A run that never reaches the double must not show the log of the run before.
  unlink(File("calls").c_str());
  std::vector<std::string> env = {"VELMORA_DOUBLE_SCRIPT=" + File("script"),
                                  "VELMORA_DOUBLE_LOG=" + File("calls")};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return child->Start(program, args, env, dir_.path(), streams);
}

GoldenRun GoldenTest::Finish(ChildProcess* child, Ending ending) {
  // The second argument is true only for runs expected to end in order.
  ChildResult result = child->Wait(30, ending == Ending::kInOrder);
  GoldenRun run;
  run.out = NormalizeStamps(FromTargetText(result.out), &run.stamps);
  run.err = FromTargetText(result.err);
  // `out` is normalized, while `bytes` keeps the raw output for byte-exact checks.
  run.bytes = result.out;
  run.calls = ReadFileOrEmpty(File("calls"));
  run.exit_status = result.exit_status;
  run.timed_out = result.timed_out;
  run.signal = result.signal;

  // A crash run only checks that it did not time out, because handles may still be held and
  // memcheck will have a report.
  if (ending == Ending::kInOrder)
    ExpectEndedInOrder(result, run.calls);
  else
    EXPECT_FALSE(result.timed_out);
  for (const std::string& stamp : run.stamps)
    EXPECT_TRUE(IsTimeOfDay(stamp)) << stamp;
  return run;
}

namespace {

// The lines of `err` that wine wrote itself ("wine: ...", "wine client error:
// ..."), when it could not start or run the program: a run that fails there
// would otherwise pass for the program's own failure.
std::string WineLines(std::string_view err) {
  std::string lines;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    // Each line keeps its '\n', and a last line without one runs to the end; "wine: x\nok\n" gives
    // "wine: x\n".
    end = end == std::string_view::npos ? err.size() : end + 1;
    if (err.substr(at).starts_with("wine"))
      lines.append(err, at, end - at);
    at = end;
  }
  return lines;
}

}  // namespace

void GoldenTest::ExpectEndedInOrder(const ChildResult& result, const std::string& calls) {
  if (kWindowsTarget) {
    EXPECT_EQ(WineLines(result.err), "");
  }
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.memcheck, "");
  std::string problem;
  EXPECT_TRUE(HandlesBalanced(calls, &problem)) << problem << "\n" << calls;
}

std::vector<std::string> GoldenTest::SessionFiles() const {
  std::vector<std::string> names;
  // The directory's order is unspecified, hence the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    std::string name = entry.path().filename().string();
    if (name != "script" && name != "calls" && name != "stdout" && name != "stderr" &&
        name != "memcheck")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string GoldenTest::ReadText(const std::string& name) const {
  std::vector<std::string> stamps;
  return NormalizeStamps(FromTargetText(ReadFileOrEmpty(File(name))), &stamps);
}

std::string GoldenTest::WaitForText(const std::string& name, const std::string& expected) const {
  std::string seen;
  // The last text read is returned even if it never matched, so the caller's comparison shows what
  // the file held.
  WaitUntil(10000, [&] {
    seen = ReadText(name);
    return seen == expected;
  });
  return seen;
}

std::string GoldenTest::ArgvCall(const std::string& call, const std::vector<std::string>& args,
                                 const std::string& tail) const {
  // Appended piece by piece: GCC 12 at -O3 takes `" " + string` for a memcpy
  // that may overlap (a -Wrestrict false positive).
  std::string line = call;
  line += ' ';
  // The count includes the program path as the first argument: {"Srv"} gives 2.
  line += std::to_string(args.size() + 1);
  line += ' ';
  line += LogQuote(TargetPath(program_));
  for (const std::string& arg : args) {
    line += ' ';
    line += LogQuote(arg);
  }
  line += tail;
  line += '\n';
  return line;
}

std::string GoldenTest::Bracket(const std::vector<std::string>& args,
                                const std::string& session_calls) const {
  // The expected log is start-up (initialize, process arguments, begin with tail " 0 0"), then the
  // session's calls, then the end call and a bare RuntimeTerminate line.
  return ArgvCall("RuntimeInitialize", args) + ArgvCall("RuntimeProcessArguments", args) +
         ArgvCall("RuntimeBeginProgram entry", args, " 0 0") + session_calls +
         ArgvCall("RuntimeEndProgram", args) + "RuntimeTerminate\n";
}
