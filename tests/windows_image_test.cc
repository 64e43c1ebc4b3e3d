// What the Windows builds carry in their files, read without running them: the
// architecture each file is built for, the ordinals the runtime stand-ins export,
// and the program's version resource and manifest. Built once for each of the
// two Windows builds, x64 and x86.
#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "invocation/version.h"
#include "tests/pe_image.h"

namespace {

// The Windows build under test.
struct Architecture {
  uint16_t machine;  // in the PE header
  int bits;
  const char* name;
  const char* manifest;  // as the manifest names it
};
constexpr Architecture kOwn = VEXMOR_WINDOWS_BITS == 64 ? Architecture{0x8664, 64, "x64", "amd64"}
                                                        : Architecture{0x14c, 32, "x86", "x86"};

TEST(WindowsImageTest, TheProgramAndTheStandInsAreBuiltForOneArchitecture) {
  for (const char* file :
       {VEXMOR_PROGRAM, VEXMOR_SIMULATED_LIBRARY, VEXMOR_DOUBLE_PROGRAM, VEXMOR_DOUBLE_LIBRARY}) {
    PeImage image = ReadPeImage(file);
    ASSERT_TRUE(image.read) << file;
    EXPECT_EQ(image.machine, kOwn.machine) << file;
    EXPECT_EQ(image.pe32_plus, kOwn.bits == 64) << file;
  }
}

TEST(WindowsImageTest, TheRuntimeStandInsExportByOrdinalOnly) {
  const std::set<uint32_t> kOrdinals = {13, 15, 25, 29, 51, 52, 143, 182, 183, 707, 2239};
  for (const char* library : {VEXMOR_SIMULATED_LIBRARY, VEXMOR_DOUBLE_LIBRARY}) {
    Exports exports = ReadExports(ReadPeImage(library));
    ASSERT_TRUE(exports.read) << library;
    EXPECT_EQ(exports.ordinals, kOrdinals) << library;
    EXPECT_EQ(exports.names, 0u) << library;
  }
  // The reader sees a gap and sees names.
  Exports gap = ReadExports(ReadPeImage(VEXMOR_GAP_LIBRARY));
  for (uint32_t missing : {2239u, 182u, 143u})
    EXPECT_EQ(gap.ordinals.count(missing), 0u) << missing;
  EXPECT_EQ(gap.ordinals.size(), kOrdinals.size() - 3);
  EXPECT_EQ(ReadExports(ReadPeImage(VEXMOR_FOREIGN_LIBRARY)).names, 1u);
}

TEST(WindowsImageTest, TheProgramCarriesItsVersionAndAManifest) {
  PeImage image = ReadPeImage(VEXMOR_PROGRAM);
  constexpr uint16_t kVersionResource = 16, kManifestResource = 24;
  VersionInfo version = ParseVersionInfo(ReadResource(image, kVersionResource, 1));
  ASSERT_TRUE(version.read);
  // Windows numbers a version such as 1.0a 1.0.1.0, the letter counting from a = 1.
  char* end;
  uint32_t major = strtoul(VEXMOR_VERSION, &end, 10);
  ASSERT_EQ(*end, '.');
  uint32_t minor = strtoul(end + 1, &end, 10);
  char letter = *end;
  uint32_t ms = major << 16 | minor, ls = letter == 0 ? 0 : (letter - 'a' + 1) << 16;
  EXPECT_EQ(version.file_version_ms, ms);
  EXPECT_EQ(version.file_version_ls, ls);
  EXPECT_EQ(version.product_version_ms, ms);
  EXPECT_EQ(version.product_version_ls, ls);
  EXPECT_EQ(version.strings["FileVersion"], VEXMOR_VERSION);
  EXPECT_EQ(version.strings["ProductVersion"], VEXMOR_VERSION);
  EXPECT_EQ(version.strings["ProductName"], "vexmor");
  EXPECT_EQ(version.strings["OriginalFilename"], "vexmor.exe");
  EXPECT_NE(
      version.strings["FileDescription"].find(std::to_string(kOwn.bits) + "-bit, " + kOwn.name),
      std::string::npos)
      << version.strings["FileDescription"];
  EXPECT_EQ(version.strings["LegalCopyright"].rfind("Copyright (c) ", 0), 0u);
  EXPECT_NE(version.strings["LegalCopyright"].find("MIT licence"), std::string::npos);

  std::string manifest = ReadResource(image, kManifestResource, 1);
  for (const char* part : {
           "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
           // Windows 10 and 11, and 7.
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
           "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
       })
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
  EXPECT_NE(manifest.find(std::string("processorArchitecture=\"") + kOwn.manifest + "\""),
            std::string::npos)
      << manifest;
}

}  // namespace
