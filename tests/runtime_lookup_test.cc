// Which runtime library the program takes: the real runtime, wherever the
// platform's search finds it, wins over the simulated server installed with the
// program; the working folder is never searched; a library that is found but
// does not load is reported, never passed over for the simulated server.
//
// Each case lays out an installed program in a folder of its own, the libraries
// around it, and a working folder, and runs one session. The test double stands
// for the real runtime: its replies say that it answered.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/golden.h"

#ifndef VEXMOR_WINE
#include <elf.h>
#endif

namespace {

namespace fs = std::filesystem;

// Where the platform's search is told to look, and where the simulated server
// is installed, relative to the program's folder.
#ifdef VEXMOR_WINE
constexpr const char* kSearchVariable = "WINEPATH";  // wine's addition to PATH
constexpr const char* kBundled = "simulated/velmora.dll";
#else
constexpr const char* kSearchVariable = "LD_LIBRARY_PATH";
constexpr const char* kBundled = "../lib/vexmor/libvelmora.so";
#endif

// The system's reason, whole, for a runtime file that is no program image at
// all: on Windows (wine's text) with the file in place of the "%1" it holds.
#ifdef VEXMOR_WINE
constexpr const char* kNotALibrary = "Bad EXE format for velmora.dll.";
#else
constexpr const char* kNotALibrary = "file too short";
#endif

// What one session says about who answered it.
constexpr const char* kDoubleReply = "the test double answered";
constexpr const char* kSimulatedReply = "Server name:  DemoServer";

// A library file to put somewhere, or none.
enum class Library {
  kNone,
  kSimulated,
  kDouble,
  kPlanted,
  kBroken,
  kNeedsAMissingLibrary,
  kUnresolvedSymbol,   // POSIX: calls a function that no library defines
  kOtherArchitecture,  // Windows: the test double of the other build
  kNeedsItsOwnHelper,  // Windows: the test double needing a library put beside it
};

struct Layout {
  Library beside = Library::kNone;       // in the program's folder
  Library search = Library::kNone;       // in a folder the platform's search is told of
  Library bundled = Library::kNone;      // where the simulated server is installed
  Library working = Library::kNone;      // in the working folder
  Library working_lib = Library::kNone;  // in lib/ under the working folder
};

// What the platform's search is told: nothing, the search folder, or a list
// that also names the working folder the way the loader reads an empty entry.
enum class Search { kUnset, kFolder, kFolderThenEmpty, kNothingThenEmpty };

// An installed program, the libraries around it and a working folder, in a
// scratch folder of their own.
class Installation {
 public:
  // `program` is the build's program to install, into the folder `bin`.
  explicit Installation(const Layout& layout, const char* program = VEXMOR_PROGRAM,
                        const std::string& bin = "install/bin")
      : bin_(bin + "/") {
    fs::create_directories(Path(bin_));
    fs::create_directories(Path("search"));
    fs::create_directories(Path("work"));
    program_ = Path(bin_) + fs::path(program).filename().string();
    fs::copy_file(program, program_);
    WriteFile(Path("script"), std::string("default 0 ") + kDoubleReply + "\n");
    Place(layout.beside, Path(bin_));
    Place(layout.search, Path("search"));
    Place(layout.bundled, fs::path(Path(bin_) + kBundled).parent_path().string());
    Place(layout.working, Path("work"));
    Place(layout.working_lib, Path("work/lib"));
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  // Runs a session against DemoServer from the working folder, and checks that
  // no planted library ran.
  ChildResult Run(Search search) const {
    const char separator = kWindowsTarget ? ';' : ':';
    switch (search) {
      case Search::kUnset:
        break;
      case Search::kFolder:
        return RunWithSearch(TargetPath(Path("search")));
      case Search::kFolderThenEmpty:
        return RunWithSearch(TargetPath(Path("search")) + separator);
      case Search::kNothingThenEmpty:
        return RunWithSearch(TargetPath(Path("nowhere")) + separator);
    }
    return RunWithSearch(std::nullopt);
  }

  // The same with the platform's search told `list` as it is, or nothing.
  ChildResult RunWithSearch(const std::optional<std::string>& list) const {
    // The children inherit the runner's environment: a search list of the
    // runner's own (wine adds even an empty WINEPATH to the search as the
    // working folder) must not reach them.
    unsetenv(kSearchVariable);
    std::vector<std::string> env = {"VELMORA_DOUBLE_SCRIPT=" + TargetPath(Path("script"))};
    if (list)
      env.push_back(std::string(kSearchVariable) + "=" + *list);
    ChildResult run = RunChild(program_, {"DemoServer"}, env, "show server\nstop\n", Path("work"));
    run.out = FromTargetText(run.out);
    run.err = FromTargetText(run.err);
    EXPECT_FALSE(fs::exists(Path("work/planted-library-ran"))) << "a planted library ran";
    EXPECT_EQ(run.memcheck, "");
    return run;
  }

 private:
  void Place(Library library, const std::string& folder) const {
    if (library == Library::kNone)
      return;
    fs::create_directories(folder);
    const std::string to = folder + "/" + kRuntimeLibrary;
    switch (library) {
      case Library::kSimulated:
        fs::copy_file(VEXMOR_SIMULATED_LIBRARY, to);
        break;
      case Library::kDouble:
        fs::copy_file(VEXMOR_DOUBLE_LIBRARY, to);
        break;
      case Library::kPlanted:
        fs::copy_file(VEXMOR_PLANTED_LIBRARY, to);
        break;
      case Library::kBroken:
        WriteFile(to, "not a library\n");
        break;
      case Library::kNeedsAMissingLibrary:
        fs::copy_file(VEXMOR_NEEDY_LIBRARY, to);
        break;
      case Library::kUnresolvedSymbol:
#ifdef VEXMOR_UNRESOLVED_LIBRARY
        fs::copy_file(VEXMOR_UNRESOLVED_LIBRARY, to);
        break;
#endif
        // Only POSIX builds have such a library: elsewhere, none.
      case Library::kOtherArchitecture:
#ifdef VEXMOR_OTHER_DOUBLE_LIBRARY
        fs::copy_file(VEXMOR_OTHER_DOUBLE_LIBRARY, to);
        break;
#endif
        // Only the Windows builds have another architecture: elsewhere, none.
      case Library::kNeedsItsOwnHelper:
#ifdef VEXMOR_HELPED_LIBRARY
        fs::copy_file(VEXMOR_HELPED_LIBRARY, to);
        fs::copy_file(VEXMOR_HELPER_LIBRARY, folder + "/vexmor_helper.dll");
        break;
#endif
      case Library::kNone:
        break;
    }
  }

  ScratchDir dir_;
  std::string bin_;
  std::string program_;
};

TEST(RuntimeLookupTest, TheRealRuntimeWinsOverTheSimulatedServer) {
  struct Case {
    const char* what;
    Layout layout;
    Search search;
    const char* reply;
  } cases[] = {
      {"beside the program, over the search",
       {Library::kDouble, Library::kSimulated, Library::kSimulated},
       Search::kFolder,
       kDoubleReply},
      {"found by the search, over the bundled simulated server",
       {Library::kNone, Library::kDouble, Library::kSimulated},
       Search::kFolder,
       kDoubleReply},
      {"the bundled simulated server when nothing else is there",
       {Library::kNone, Library::kNone, Library::kSimulated},
       Search::kUnset,
       kSimulatedReply},
      {"a library in the working folder is not loaded",
       {Library::kNone, Library::kNone, Library::kSimulated, Library::kPlanted},
       Search::kUnset,
       kSimulatedReply},
      {"a search folder named before the working folder is taken",
       {Library::kNone, Library::kDouble, Library::kSimulated, Library::kPlanted},
       Search::kFolderThenEmpty,
       kDoubleReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation installation(c.layout);
    ChildResult run = installation.Run(c.search);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.reply), std::string::npos) << run.out;
  }
}

// Found by its own folder's real name, which the ANSI code page cannot hold
// (Windows: that name in the code page has "?" in it, and names no folder): the
// library beside the program wins over the one on the search path, and the
// simulated server installed with it is found there too.
TEST(RuntimeLookupTest, AProgramInAFolderOfAnyNameFindsItsRuntime) {
  struct Case {
    const char* what;
    Layout layout;
    const char* reply;
  } cases[] = {
      {"beside the program, over the search",
       {Library::kDouble, Library::kSimulated, Library::kSimulated},
       kDoubleReply},
      {"the bundled simulated server",
       {Library::kNone, Library::kNone, Library::kSimulated},
       kSimulatedReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation installation(c.layout, VEXMOR_PROGRAM, "Дмитрий/vexmor");
    ChildResult run = installation.Run(Search::kFolder);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.reply), std::string::npos) << run.out;
  }
}

// `text` with "<beside>" and "<search>" replaced by the runtime library's path in
// the program's folder and in the search folder of `installation`.
std::string Expand(std::string text, const Installation& installation) {
  for (const char* folder : {"beside", "search"}) {
    const std::string token = std::string("<") + folder + ">";
    const std::string path = TargetPath(installation.Path(
        std::string(folder[0] == 'b' ? "install/bin/" : "search/") + kRuntimeLibrary));
    for (size_t at; (at = text.find(token)) != std::string::npos;)
      text.replace(at, token.size(), path);
  }
  return text;
}

// A runtime that is found but cannot be used stops the run with one line that
// names it once; the search never goes on to the simulated server, which would
// answer in the real runtime's place.
TEST(RuntimeLookupTest, ALibraryThatIsFoundButDoesNotLoadIsReported) {
  const std::string name = kRuntimeLibrary;
  const std::string missing_needed = kWindowsTarget
                                         ? "a library it needs is missing: "
                                         : "libvexmor_needed.so: cannot open shared object file: ";
  struct Case {
    const char* what;
    Layout layout;
    Search search;
    std::string error;      // how the line on standard error begins
    std::string file;       // the file it names, once
    std::string hint = "";  // what else the line says
  } cases[] = {
      {"nothing anywhere but in the working folder",
       {Library::kNone, Library::kNone, Library::kNone, Library::kPlanted},
       Search::kUnset,
       "vexmor: cannot load " + name + ": ",
       name,
       "(the one in the working folder is not used: the working folder is not searched for the "
       "runtime; "},
      {"the search names the working folder, which holds one",
       {Library::kNone, Library::kNone, Library::kSimulated, Library::kPlanted},
       Search::kNothingThenEmpty,
       "vexmor: cannot load " + std::string(kWindowsTarget ? ".\\" : "./") + name +
           ": the working folder is not searched for the runtime; ",
       name},
      {"not a library, found by the search",
       {Library::kNone, Library::kBroken, Library::kSimulated},
       Search::kFolder,
       "vexmor: cannot load <search>: " + std::string(kNotALibrary) + "\n",
       "<search>"},
      {"not a library, beside the program",
       {Library::kBroken, Library::kNone, Library::kSimulated},
       Search::kUnset,
       "vexmor: cannot load <beside>: " + std::string(kNotALibrary) + "\n",
       "<beside>"},
      {"a library it needs is missing, found by the search",
       {Library::kNone, Library::kNeedsAMissingLibrary, Library::kSimulated},
       Search::kFolder,
       "vexmor: cannot load <search>: " + missing_needed,
       "<search>"},
      {"a library it needs is missing, beside the program",
       {Library::kNeedsAMissingLibrary, Library::kNone, Library::kSimulated},
       Search::kUnset,
       "vexmor: cannot load <beside>: " + missing_needed,
       "<beside>"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
#ifdef VEXMOR_WINE
  {
    const char* bits = VEXMOR_WINDOWS_BITS == 64 ? "32-bit (x86)" : "64-bit (x64)";
    all.push_back({"the other architecture's library, found by the search",
                   {Library::kNone, Library::kOtherArchitecture, Library::kSimulated},
                   Search::kFolder,
                   "vexmor: cannot load <search>: it is a " + std::string(bits) + " library",
                   "<search>"});
  }
#endif
#ifndef VEXMOR_WINE
  // Found out when the library is opened, not at the first call into it.
  const std::string unresolved = ": undefined symbol: VexmorNowhere\n";
  all.push_back({"a function it calls is defined nowhere, found by the search",
                 {Library::kNone, Library::kUnresolvedSymbol, Library::kSimulated},
                 Search::kFolder,
                 "vexmor: cannot load <search>" + unresolved,
                 "<search>"});
  all.push_back({"a function it calls is defined nowhere, beside the program",
                 {Library::kUnresolvedSymbol, Library::kNone, Library::kSimulated},
                 Search::kUnset,
                 "vexmor: cannot load <beside>" + unresolved,
                 "<beside>"});
#endif
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    Installation installation(c.layout);
    ChildResult run = installation.Run(c.search);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(Expand(c.error, installation), 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.hint), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::string file = Expand(c.file, installation);
    EXPECT_EQ(run.err.find(file, run.err.find(file) + 1), std::string::npos)
        << "names " << file << " twice: " << run.err;
  }
}

// A search entry that names the working folder or a folder under it, however
// it is written, is refused like an empty one: the line names the library that
// the entry would have had the loader take, and nothing is loaded, neither that
// library nor the simulated server.
TEST(RuntimeLookupTest, ARelativeSearchEntryIsRefused) {
  const std::string slash = kWindowsTarget ? "\\" : "/";
  const std::string refused =
      kWindowsTarget ? ": the working folder is not searched for the runtime; name the "
                       "runtime's folder on PATH by its full path\n"
                     : ": the working folder is not searched for the runtime; name the "
                       "runtime's folder in LD_LIBRARY_PATH by its full path\n";
  std::vector<std::string> entries = {".", "." + slash + "lib", "lib"};
#ifdef VEXMOR_WINE
  // A drive without a backslash after it stands for that drive's working
  // folder: Z:'s is the working folder itself.
  entries.insert(entries.end(), {"Z:lib", "lib\\deep"});
#endif
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    Installation installation({.bundled = Library::kSimulated,
                               .working = Library::kPlanted,
                               .working_lib = Library::kPlanted});
    fs::create_directories(installation.Path("work/lib/deep"));
    fs::copy_file(VEXMOR_PLANTED_LIBRARY, installation.Path("work/lib/deep/") + kRuntimeLibrary);
    ChildResult run = installation.RunWithSearch(entry);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vexmor: cannot load " + entry + slash + kRuntimeLibrary + refused);
  }
}

#ifdef VEXMOR_WINE
// A share of wine's own, \\HOST\share, that stands for the scratch folder of an
// installation: wine takes \\HOST\share for dosdevices/unc/HOST/share in its
// prefix. HOST is the scratch folder's name, which no other test shares.
class WineShare {
 public:
  explicit WineShare(const Installation& installation) {
    const fs::path scratch = fs::path(installation.Path("search")).parent_path();
    host_ = scratch.filename().string();
    folder_ = std::string(VEXMOR_WINE_PREFIX) + "/dosdevices/unc/" + host_;
    fs::create_directories(folder_);
    fs::create_directory_symlink(scratch, folder_ + "/share");
  }
  WineShare(const WineShare&) = delete;
  WineShare& operator=(const WineShare&) = delete;
  ~WineShare() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);  // the link, not what it stands for
  }
  std::string Name() const { return "\\\\" + host_ + "\\share"; }

 private:
  std::string host_;
  std::string folder_;
};

// `path` with each backslash written as a slash.
std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A folder on PATH named in full is searched however it is written: the
// runtime found in it is loaded, and a file there that does not load is named
// by its full path, as LOAD_WITH_ALTERED_SEARCH_PATH needs it.
TEST(RuntimeLookupTest, AFolderOnThePathNamedInFullIsTakenHoweverItIsWritten) {
  for (Library library : {Library::kDouble, Library::kBroken}) {
    Installation installation(
        {.search = library, .bundled = Library::kSimulated, .working = Library::kPlanted});
    WineShare share(installation);
    const std::string full = TargetPath(installation.Path("search"));
    const std::string shared = share.Name() + "\\search";
    struct Case {
      const char* what;
      std::string entry;  // the search folder as PATH names it
      std::string named;  // the folder as the line of a runtime that does not load names it
    } cases[] = {
        {"with its drive", full, full},
        {"rooted without a drive, on the working folder's", full.substr(2), full},
        {"with slashes", WithSlashes(full), full},
        {"to be taken as it is", "\\\\?\\" + full, "\\\\?\\" + full},
        {"on a share", shared, shared},
        {"on a share, with slashes", WithSlashes(shared), shared},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ": " + c.entry);
      ChildResult run = installation.RunWithSearch(c.entry);
      if (library == Library::kDouble) {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(kDoubleReply), std::string::npos) << run.out;
      } else {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "vexmor: cannot load " + c.named + "\\velmora.dll: " + kNotALibrary + "\n");
      }
    }
  }
}

// A runtime found on PATH loads the libraries it needs from its own folder,
// ahead of a library of the same name beside the program (which refuses to
// load here).
TEST(RuntimeLookupTest, TheRuntimeOnThePathTakesTheLibrariesItNeedsFromItsOwnFolder) {
  Installation installation(
      {.search = Library::kNeedsItsOwnHelper, .bundled = Library::kSimulated});
  fs::copy_file(VEXMOR_DECOY_HELPER, installation.Path("install/bin/vexmor_helper.dll"));
  ChildResult run = installation.Run(Search::kFolder);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find(kDoubleReply), std::string::npos) << run.out;
}
#endif

#ifndef VEXMOR_WINE
// The tags of the dynamic section of an ELF file's `bytes`, of this machine's
// byte order; empty when it has none.
template <typename Header, typename Program, typename Dynamic>
std::vector<long long> DynamicTags(const std::string& bytes) {
  std::vector<long long> tags;
  Header header;
  if (bytes.size() < sizeof header)
    return tags;
  memcpy(&header, bytes.data(), sizeof header);
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Program program;
    size_t at = header.e_phoff + i * header.e_phentsize;
    if (at + sizeof program > bytes.size())
      break;
    memcpy(&program, bytes.data() + at, sizeof program);
    if (program.p_type != PT_DYNAMIC)
      continue;
    for (size_t d = program.p_offset; d + sizeof(Dynamic) <= bytes.size(); d += sizeof(Dynamic)) {
      Dynamic entry;
      memcpy(&entry, bytes.data() + d, sizeof entry);
      if (entry.d_tag == DT_NULL)
        break;
      tags.push_back(static_cast<long long>(entry.d_tag));
    }
  }
  return tags;
}

// The start of an ELF file's header, as much as the loader reads before it
// refuses a file built for another machine: the magic, the class (32 or 64
// bits), the byte order, a shared object's type and the machine.
std::string ElfHeader(int bits, bool big_endian, unsigned machine) {
  std::string header(64, '\0');
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[EI_CLASS] = static_cast<char>(bits == 64 ? ELFCLASS64 : ELFCLASS32);
  header[EI_DATA] = static_cast<char>(big_endian ? ELFDATA2MSB : ELFDATA2LSB);
  header[EI_VERSION] = EV_CURRENT;
  auto half = [&](size_t at, unsigned value) {
    header[at + (big_endian ? 1 : 0)] = static_cast<char>(value & 0xff);
    header[at + (big_endian ? 0 : 1)] = static_cast<char>(value >> 8);
  };
  half(16, ET_DYN);
  half(18, machine);
  header[20 + (big_endian ? 3 : 0)] = EV_CURRENT;  // e_version
  return header;
}

// A runtime library built for another machine, class or byte order, which the
// loader refuses to load: beside the program it says "No such file" of a file
// that is there, and its own search passes over it without a word, to the
// simulated server. The program names it, by its path and in words, and goes
// no further.
TEST(RuntimeLookupTest, ALibraryForAnotherMachineIsNamedWhereverItIsFound) {
#if !defined(__x86_64__) || defined(__ILP32__)
  GTEST_SKIP() << "the words of the cases are those of an x86-64 program";
#endif
  struct Case {
    const char* what;
    std::string bytes;  // the library's file
    const char* words;  // what it was built for
  } cases[] = {
      {"aarch64", ElfHeader(64, false, EM_AARCH64), "an aarch64"},
      {"big-endian 64-bit PowerPC", ElfHeader(64, true, EM_PPC64), "a big-endian PowerPC64"},
      {"32-bit ARM", ElfHeader(32, false, EM_ARM), "an ARM"},
      {"a 32-bit x86 header", ElfHeader(32, false, EM_386), "a 32-bit x86"},
      {"a machine without a name here", ElfHeader(64, false, 999), "a 64-bit machine-999"},
#ifdef VEXMOR_X86_LIBRARY
      {"a 32-bit x86 library, made by the compiler", ReadFileOrEmpty(VEXMOR_X86_LIBRARY),
       "a 32-bit x86"},
#endif
  };
  for (const Case& c : cases) {
    for (const char* where : {"install/bin/", "search/"}) {
      SCOPED_TRACE(std::string(c.what) + ", in " + where);
      Installation installation({.bundled = Library::kSimulated});
      const std::string library = installation.Path(std::string(where) + kRuntimeLibrary);
      WriteFile(library, c.bytes);
      ChildResult run = installation.Run(Search::kFolder);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.out, "") << "the simulated server answered";
      EXPECT_EQ(run.err, "vexmor: cannot load " + library + ": it is " + c.words +
                             " library and this vexmor is an x86-64 program; it needs a "
                             "libvelmora.so built for x86-64\n");
    }
  }
}

// With no run path in the program, nothing but the loader's own search (and
// never the working folder, which an empty run path entry would stand for) is
// searched for the runtime.
TEST(RuntimeLookupTest, TheProgramCarriesNoRunPath) {
  std::string bytes = ReadFileOrEmpty(VEXMOR_PROGRAM);
  ASSERT_GE(bytes.size(), size_t{EI_NIDENT});
  ASSERT_EQ(bytes.compare(0, SELFMAG, ELFMAG), 0);
  std::vector<long long> tags = bytes[EI_CLASS] == ELFCLASS64
                                    ? DynamicTags<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(bytes)
                                    : DynamicTags<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(bytes);
  ASSERT_FALSE(tags.empty()) << "no dynamic section";
  EXPECT_EQ(std::count(tags.begin(), tags.end(), DT_RPATH), 0);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), DT_RUNPATH), 0);
}

// Where the program cannot learn its own folder, as on a POSIX system without
// Linux's /proc/self/exe, it says so in one line and takes the runtime from the
// loader's search alone: neither the library beside it nor the simulated server
// installed with it, both of which it would find only from its folder.
TEST(RuntimeLookupTest, WithoutItsOwnFolderOnlyTheSearchIsTried) {
  const std::string notice =
      "vexmor: cannot tell this program's folder (/nonexistent/vexmor-self: No such file or "
      "directory); the runtime is looked for through the system's search alone\n";
  {
    SCOPED_TRACE("found by the search");
    Installation installation({Library::kSimulated, Library::kDouble, Library::kSimulated},
                              VEXMOR_NO_OWN_FOLDER_PROGRAM);
    ChildResult run = installation.Run(Search::kFolder);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, notice);
    EXPECT_NE(run.out.find(kDoubleReply), std::string::npos) << run.out;
  }
  {
    SCOPED_TRACE("not found by the search");
    Installation installation({Library::kDouble, Library::kNone, Library::kSimulated},
                              VEXMOR_NO_OWN_FOLDER_PROGRAM);
    ChildResult run = installation.Run(Search::kUnset);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, notice +
                           "vexmor: cannot load libvelmora.so: cannot open shared object file: "
                           "No such file or directory\n");
  }
}

// The loader's cache as ldconfig writes it (glibc's new format): a header, an
// entry for each name and its file, then their strings, at offsets from the
// header's start. `old_format_entries` puts that many entries of the old format
// before it, as older ldconfigs did.
std::string LoaderCache(const std::vector<std::pair<std::string, std::string>>& entries,
                        uint32_t old_format_entries = 0, uint32_t count_shift = 0) {
  auto word = [](std::string& to, uint32_t value) {
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  std::string old;
  if (old_format_entries > 0) {
    old = std::string("ld.so-1.7.0") + '\0';
    word(old, old_format_entries);
    old.append(size_t{old_format_entries} * 12, '\0');
    old.append((8 - old.size() % 8) % 8, '\0');
  }
  std::string strings;
  std::string table;
  const size_t strings_at = 48 + 24 * entries.size();
  for (const auto& [name, file] : entries) {
    word(table, 0x0303);  // an x86-64 ELF library
    word(table, static_cast<uint32_t>(strings_at + strings.size()));
    strings += name + '\0';
    word(table, static_cast<uint32_t>(strings_at + strings.size()));
    strings += file + '\0';
    table.append(12, '\0');  // the OS version and the hardware capabilities
  }
  std::string header = "glibc-ld.so.cache1.1";
  word(header, static_cast<uint32_t>(entries.size()) + count_shift);
  word(header, static_cast<uint32_t>(strings.size()));
  header.append(20, '\0');  // the flags, the extension's offset, unused
  return old + header + table + strings;
}

// A library built for another machine in a folder the loader knows through its
// cache alone (one that ld.so.conf names, such as /usr/local/lib): the loader
// passes over it as it does in its folders. The program reads the cache and
// names it; a cache that does not hold together is one without it, and the
// simulated server answers.
TEST(RuntimeLookupTest, ALibraryForAnotherMachineInTheLoadersCacheIsNamed) {
#if !defined(__x86_64__) || defined(__ILP32__)
  GTEST_SKIP() << "the words of the case are those of an x86-64 program";
#endif
  struct Case {
    const char* what;
    uint32_t old_format_entries;
    uint32_t count_shift;  // added to the count of entries the header gives
    bool named;
  } cases[] = {
      {"the new format", 0, 0, true},
      {"the new format after the old one", 3, 0, true},
      {"more entries counted than the file holds", 0, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation installation({.bundled = Library::kSimulated}, VEXMOR_OTHER_CACHE_PROGRAM);
    fs::create_directories(installation.Path("cached"));
    const std::string library = installation.Path("cached/libvelmora.so");
    WriteFile(library, ElfHeader(64, false, EM_AARCH64));
    fs::create_directories(fs::path(VEXMOR_OTHER_CACHE).parent_path());
    WriteFile(VEXMOR_OTHER_CACHE, LoaderCache({{"libvexmor-none.so", "/nowhere/libvexmor-none.so"},
                                               {"libvelmora.so", installation.Path("gone.so")},
                                               {"libvelmora.so", library}},
                                              c.old_format_entries, c.count_shift));
    ChildResult run = installation.Run(Search::kUnset);
    if (c.named) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.out, "") << "the simulated server answered";
      EXPECT_EQ(run.err, "vexmor: cannot load " + library +
                             ": it is an aarch64 library and this vexmor is an x86-64 program; it "
                             "needs a libvelmora.so built for x86-64\n");
    } else {
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find("Pellomar"), std::string::npos) << run.out;
    }
  }
  fs::remove(VEXMOR_OTHER_CACHE);
}
#endif

}  // namespace
