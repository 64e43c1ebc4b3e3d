#include "tests/pe_image.h"

#include "tests/child_process.h"

namespace {

uint32_t Byte(const std::string& bytes, size_t at) {
  return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
}
uint32_t U16(const std::string& bytes, size_t at) {
  return Byte(bytes, at) | Byte(bytes, at + 1) << 8;
}
uint32_t U32(const std::string& bytes, size_t at) {
  return U16(bytes, at) | U16(bytes, at + 2) << 16;
}

// The relative virtual address of data directory `index` (0 exports, 2 resources).
uint32_t DirectoryRva(const PeImage& image, size_t index) {
  // The directories follow the optional header's fixed fields, which are longer
  // in PE32+.
  return U32(image.bytes, image.optional + (image.pe32_plus ? 112 : 96) + 8 * index);
}

size_t Align4(size_t at) {
  return (at + 3) & ~static_cast<size_t>(3);
}

// Walks the version nodes in data[at, end): each is its length, its value's
// length, its type (1 text, 0 binary), a UTF-16 key, its value and its children,
// each part beginning on four bytes.
void ParseVersionNodes(const std::string& data, size_t at, size_t end, VersionInfo* info) {
  while (at + 6 <= end) {
    size_t length = U16(data, at), value_length = U16(data, at + 2), type = U16(data, at + 4);
    if (length < 6 || at + length > end)
      return;
    size_t node_end = at + length;
    std::string key;
    size_t p = at + 6;
    for (; p + 1 < node_end && U16(data, p) != 0; p += 2)
      key += static_cast<char>(U16(data, p));
    p = Align4(p + 2);
    if (key == "VS_VERSION_INFO") {
      info->read = value_length >= 24 && U32(data, p) == 0xFEEF04BD;
      info->file_version_ms = U32(data, p + 8);
      info->file_version_ls = U32(data, p + 12);
      info->product_version_ms = U32(data, p + 16);
      info->product_version_ls = U32(data, p + 20);
      p += value_length;
    } else if (type == 1 && value_length > 0) {
      // A text's length counts its UTF-16 characters, the terminating zero too.
      std::string value;
      for (size_t i = 0; i + 1 < value_length && p + 2 * i + 1 < node_end; ++i)
        value += static_cast<char>(U16(data, p + 2 * i));
      info->strings[key] = value;
      p += 2 * value_length;
    } else {
      p += value_length;
    }
    ParseVersionNodes(data, Align4(p), node_end, info);
    at = Align4(node_end);
  }
}

}  // namespace

PeImage ReadPeImage(const std::string& path) {
  PeImage image;
  image.bytes = ReadFileOrEmpty(path);
  const std::string& b = image.bytes;
  size_t pe = U32(b, 0x3c);
  if (U16(b, 0) != 0x5a4d || U32(b, pe) != 0x00004550)  // "MZ", "PE\0\0"
    return image;
  image.machine = static_cast<uint16_t>(U16(b, pe + 4));
  image.sections = U16(b, pe + 6);
  image.optional = pe + 24;
  uint32_t magic = U16(b, image.optional);
  if (magic != 0x10b && magic != 0x20b)  // PE32, PE32+
    return image;
  image.pe32_plus = magic == 0x20b;
  image.section_table = image.optional + U16(b, pe + 20);
  image.read = true;
  return image;
}

size_t FileOffset(const PeImage& image, uint32_t rva) {
  for (size_t i = 0; i < image.sections; ++i) {
    size_t section = image.section_table + 40 * i;
    uint32_t start = U32(image.bytes, section + 12), size = U32(image.bytes, section + 8);
    if (rva >= start && rva - start < size)
      return U32(image.bytes, section + 20) + (rva - start);
  }
  return 0;
}

Exports ReadExports(const PeImage& image) {
  Exports exports;
  if (!image.read)
    return exports;
  const std::string& b = image.bytes;
  size_t directory = FileOffset(image, DirectoryRva(image, 0));
  if (directory == 0)
    return exports;
  uint32_t base = U32(b, directory + 16);
  uint32_t functions = U32(b, directory + 20);
  size_t addresses = FileOffset(image, U32(b, directory + 28));
  for (uint32_t i = 0; i < functions && addresses != 0; ++i) {
    if (U32(b, addresses + size_t{4} * i) != 0)
      exports.ordinals.insert(base + i);
  }
  exports.names = U32(b, directory + 24);
  exports.read = true;
  return exports;
}

std::string ReadResource(const PeImage& image, uint16_t type, uint16_t name) {
  if (!image.read)
    return "";
  const std::string& b = image.bytes;
  size_t root = FileOffset(image, DirectoryRva(image, 2));
  if (root == 0)
    return "";
  // Three levels of directories, by type, name and language. Each holds its named
  // entries, then its numbered ones; an entry's high bit marks a directory below,
  // at an offset from the root.
  auto find = [&](size_t directory, uint32_t id, bool any) -> uint32_t {
    size_t named = U16(b, directory + 12), numbered = U16(b, directory + 14);
    for (size_t i = named; i < named + numbered; ++i) {
      size_t entry = directory + 16 + 8 * i;
      if (any || U32(b, entry) == id)
        return U32(b, entry + 4);
    }
    return 0;
  };
  uint32_t names = find(root, type, false);
  if ((names & 0x80000000) == 0)
    return "";
  uint32_t languages = find(root + (names & 0x7fffffff), name, false);
  if ((languages & 0x80000000) == 0)
    return "";
  uint32_t data = find(root + (languages & 0x7fffffff), 0, true);
  if (data == 0 || (data & 0x80000000) != 0)
    return "";
  size_t at = FileOffset(image, U32(b, root + data));
  uint32_t size = U32(b, root + data + 4);
  if (at == 0 || at + size > b.size())
    return "";
  return b.substr(at, size);
}

VersionInfo ParseVersionInfo(const std::string& resource) {
  VersionInfo info;
  ParseVersionNodes(resource, 0, resource.size(), &info);
  return info;
}
