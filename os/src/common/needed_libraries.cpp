// The import tables of library files: the PE import directory and the ELF
// DT_NEEDED entries, read from the file's bytes with every offset checked
// against its size (the file may be anything found in a folder).
#include <cstring>
#include <fstream>
#include <iterator>

#include "os/module.h"

namespace os {

namespace {

// A bounds-checked little-endian view of a file's bytes.
class Bytes {
 public:
  // Keeps only the pointer, so the buffer must outlive this view.
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  // Subtracting after the first test avoids overflow with huge offsets from the file: with 100
  // bytes, offset 96 and length 8, the test is 8 <= 4 and fails.
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  // Missing bytes read as 0; callers check Has first where 0 is a valid value.
  uint64_t Read(uint64_t offset, unsigned width) const {
    if (!Has(offset, width)) return 0;
    uint64_t v = 0;
    // The lowest address supplies the lowest bits, so the bytes 0B 01 read as 0x10B on any host;
    // width may be at most 8.
    for (unsigned i = 0; i < width; ++i) v |= uint64_t{data_[offset + i]} << (8 * i);
    return v;
  }
  // The NUL-terminated text at offset; false when it runs off the end.
  bool Text(uint64_t offset, std::string* text) const {
    if (offset >= size_) return false;
    const void* end = std::memchr(data_ + offset, 0, size_ - offset);
    if (!end) return false;
    text->assign(reinterpret_cast<const char*>(data_ + offset), static_cast<const uint8_t*>(end) - (data_ + offset));
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint32_t kImportDirectoryEntry = 1;

// The file offset of a relative virtual address: the section that holds it.
bool PeFileOffset(const Bytes& b, uint64_t sections, unsigned count, uint64_t rva, uint64_t* offset) {
  for (unsigned i = 0; i < count; ++i) {
    const uint64_t s = sections + uint64_t{i} * kSectionHeaderSize;
    if (!b.Has(s, kSectionHeaderSize)) return false;
    const uint64_t virtualSize = b.Read(s + 8, 4);
    const uint64_t address = b.Read(s + 12, 4);
    const uint64_t rawSize = b.Read(s + 16, 4);
    const uint64_t rawOffset = b.Read(s + 20, 4);
    // The larger of the two sizes counts, so an address past the smaller one still maps to this
    // section.
    const uint64_t extent = virtualSize > rawSize ? virtualSize : rawSize;
    // With address 0x1000 and raw offset 0x400, rva 0x1010 gives file offset 0x410. The result
    // itself is not checked against the file size; callers do that through Has or Text.
    if (rva >= address && rva < address + extent) {
      *offset = rva - address + rawOffset;
      return true;
    }
  }
  return false;
}

bool ParsePe(const Bytes& b, std::vector<std::string>* names) {
  // In a file too short for this field the read gives 0, and the signature test then fails on the
  // leading "MZ".
  const uint64_t pe = b.Read(0x3C, 4);
  if (!b.Has(pe, 24) || b.Read(pe, 4) != kPeSignature) return false;
  const unsigned sectionCount = static_cast<unsigned>(b.Read(pe + 6, 2));
  const uint64_t optional = pe + 24;
  // The section table follows the optional header, whose size is stored in the file and so is read
  // rather than assumed.
  const uint64_t sections = optional + b.Read(pe + 20, 2);
  const uint64_t magic = b.Read(optional, 2);
  uint64_t directories = 0, countField = 0;
  // The two formats place the directory count and the directories 16 bytes apart, as PE32+ has
  // wider fields before them.
  if (magic == kPe32Magic) {
    countField = optional + 92;
    directories = optional + 96;
  } else if (magic == kPe32PlusMagic) {
    countField = optional + 108;
    directories = optional + 112;
  } else {
    return false;
  }
  // The count must exceed the import entry's index, here at least 2, or that entry does not exist.
  if (!b.Has(countField, 4) || b.Read(countField, 4) <= kImportDirectoryEntry) return false;
  const uint64_t entry = directories + 8 * kImportDirectoryEntry;
  if (!b.Has(entry, 8)) return false;
  const uint64_t rva = b.Read(entry, 4);
  uint64_t at = 0;
  if (rva == 0 || !PeFileOffset(b, sections, sectionCount, rva, &at)) return false;
  // Cleared only once the table is located, so the earlier failures leave the caller's list
  // untouched.
  names->clear();
  for (; b.Has(at, kImportDescriptorSize); at += kImportDescriptorSize) {
    const uint64_t nameRva = b.Read(at + 12, 4);
    if (nameRva == 0) break;
    uint64_t nameAt = 0;
    std::string name;
    // An unreadable name ends the walk, but the names gathered so far are kept and the result is
    // still true.
    if (!PeFileOffset(b, sections, sectionCount, nameRva, &nameAt) || !b.Text(nameAt, &name)) break;
    names->push_back(name);
  }
  return true;
}

constexpr uint32_t kSectionDynamic = 6;  // SHT_DYNAMIC
constexpr uint64_t kDtNull = 0;
constexpr uint64_t kDtNeeded = 1;

// Finds the dynamic section through the section headers, follows its link to the string table, and
// resolves each needed entry's name there. Only the first dynamic section is used.
bool ParseElf(const Bytes& b, std::vector<std::string>* names) {
  if (b.Read(5, 1) != 1) return false;  // little-endian only
  const bool wide = b.Read(4, 1) == 2;
  if (!wide && b.Read(4, 1) != 1) return false;
  const unsigned word = wide ? 8 : 4;
  const uint64_t sectionTable = wide ? b.Read(0x28, 8) : b.Read(0x20, 4);
  const uint64_t entrySize = b.Read(wide ? 0x3A : 0x2E, 2);
  const uint64_t count = b.Read(wide ? 0x3C : 0x30, 2);
  // This minimum keeps every header field read below inside the entrySize bytes that Has checks.
  if (entrySize < (wide ? 64u : 40u)) return false;
  // Section header fields: type at 4, offset, size and link after the flags
  // and address words.
  const uint64_t offsetField = wide ? 0x18 : 0x10, sizeField = wide ? 0x20 : 0x14, linkField = wide ? 0x28 : 0x18;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t s = sectionTable + i * entrySize;
    if (!b.Has(s, entrySize)) return false;
    if (b.Read(s + 4, 4) != kSectionDynamic) continue;
    const uint64_t link = b.Read(s + linkField, 4);
    // The link is an index into the same section table, so it is checked against count before it
    // is used to form an offset.
    if (link >= count || !b.Has(sectionTable + link * entrySize, entrySize)) return false;
    const uint64_t strings = b.Read(sectionTable + link * entrySize + offsetField, word);
    const uint64_t stringsSize = b.Read(sectionTable + link * entrySize + sizeField, word);
    if (!b.Has(strings, stringsSize)) return false;
    const uint64_t at = b.Read(s + offsetField, word);
    const uint64_t size = b.Read(s + sizeField, word);
    if (!b.Has(at, size)) return false;
    names->clear();
    // Each entry is a tag and a value of one word each, 16 bytes in a 64-bit file and 8 in a
    // 32-bit one; a partial entry at the end is ignored.
    for (uint64_t e = at; e + 2 * word <= at + size; e += 2 * word) {
      const uint64_t tag = b.Read(e, word);
      if (tag == kDtNull) break;
      if (tag != kDtNeeded) continue;
      const uint64_t nameOffset = b.Read(e + word, word);
      std::string name;
      // A bad name skips just this entry, unlike the PE walk, which stops there.
      if (nameOffset >= stringsSize || !b.Text(strings + nameOffset, &name)) continue;
      names->push_back(name);
    }
    return true;
  }
  // A file with no dynamic section ends here, with names unchanged.
  return false;
}

}  // namespace

bool ParseNeededLibraries(const uint8_t* data, size_t size, std::vector<std::string>* names) {
  if (!data || !names) return false;
  const Bytes b(data, size);
  // The leading bytes choose the parser, not the file's name or the host platform, so either
  // format can be read anywhere.
  if (b.Has(0, 2) && data[0] == 'M' && data[1] == 'Z') return ParsePe(b, names);
  if (b.Has(0, 16) && std::memcmp(data, "\x7f" "ELF", 4) == 0) return ParseElf(b, names);
  return false;
}

bool ReadNeededLibraries(const char* path, std::vector<std::string>* names) {
  if (!path || !names) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An empty file fails here, as does one of neither format.
  return !bytes.empty() && ParseNeededLibraries(bytes.data(), bytes.size(), names);
}

}  // namespace os
