// Reading a zip archive held in memory: the four calls the description
// loader makes (open, query an entry, extract an entry by its name into the
// caller's buffer, close), over libzip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gev {

struct ZipReader {
  void* archive = nullptr;  // zip_t
};

struct ZipEntryStat {
  std::string name;
  uint64_t uncompressedSize = 0;
};

// The archive over size bytes at data (not copied: they must outlive the
// reader). False when they hold no archive.
bool ZipReaderInitMem(ZipReader* reader, const void* data, size_t size);
// Name and uncompressed size of entry index.
bool ZipReaderFileStat(ZipReader* reader, uint32_t index, ZipEntryStat* stat);
// Extracts the entry of that name into buffer; true only when the entry
// fills exactly size bytes.
bool ZipReaderExtractFileToMem(ZipReader* reader, const char* name, void* buffer, size_t size);
void ZipReaderEnd(ZipReader* reader);

}  // namespace gev
