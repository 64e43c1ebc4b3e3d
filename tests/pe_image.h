// Reads what the Windows tests check in a built vexmor.exe or velmora.dll
// straight from its file: the machine it is built for, the ordinals and names
// it exports, and its resources.
#ifndef VEXMOR_TESTS_PE_IMAGE_H_
#define VEXMOR_TESTS_PE_IMAGE_H_

#include <stdint.h>

#include <map>
#include <set>
#include <string>

struct PeImage {
  bool read = false;       // a PE32 or PE32+ file whose headers could be followed
  bool pe32_plus = false;  // PE32+, the 64-bit format
  uint16_t machine = 0;    // 0x8664 x64, 0x14c x86
  std::string bytes;
  size_t optional = 0;  // file offset of the optional header
  size_t sections = 0;
  size_t section_table = 0;
};

PeImage ReadPeImage(const std::string& path);

// The file offset of a relative virtual address, or 0 when no section holds it.
size_t FileOffset(const PeImage& image, uint32_t rva);

// The ordinals a DLL exports and how many names it exports.
struct Exports {
  std::set<uint32_t> ordinals;
  uint32_t names = 0;
  bool read = false;  // the file has an export table
};

Exports ReadExports(const PeImage& image);

// The data of the resource of numeric `type` and `name`, in its first language;
// empty when there is none.
std::string ReadResource(const PeImage& image, uint16_t type, uint16_t name);

// A VERSIONINFO resource: the numeric versions of its fixed part and the texts of
// its string table.
struct VersionInfo {
  bool read = false;  // the fixed part is there, with its signature
  uint32_t file_version_ms = 0, file_version_ls = 0;
  uint32_t product_version_ms = 0, product_version_ls = 0;
  std::map<std::string, std::string> strings;
};

VersionInfo ParseVersionInfo(const std::string& resource);

#endif  // VEXMOR_TESTS_PE_IMAGE_H_
