// The zip reader over libzip.
#include "description/zip_reader.h"

#include <zip.h>

namespace gev {

namespace {

// Serves zip entries straight from a caller's memory block. Opening stores the libzip handle in
// the reader as an untyped pointer; querying and extracting fail while it is null. Closing resets
// it to null, so a second close does nothing.
zip_t* Archive(ZipReader* reader) { return static_cast<zip_t*>(reader->archive); }

}  // namespace

bool ZipReaderInitMem(ZipReader* reader, const void* data, size_t size) {
  reader->archive = nullptr;
  if (!data || size == 0) return false;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves freeing the bytes to the caller.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive && source) zip_source_free(source);  // the archive owns it once open
  zip_error_fini(&error);
  reader->archive = archive;
  return archive != nullptr;
}

bool ZipReaderFileStat(ZipReader* reader, uint32_t index, ZipEntryStat* stat) {
  zip_stat_t s;
  zip_stat_init(&s);
  if (!Archive(reader) || zip_stat_index(Archive(reader), index, 0, &s) != 0) return false;
  if (!(s.valid & ZIP_STAT_NAME) || !(s.valid & ZIP_STAT_SIZE) || !s.name) return false;
  stat->name = s.name;
  stat->uncompressedSize = s.size;
  return true;
}

bool ZipReaderExtractFileToMem(ZipReader* reader, const char* name, void* buffer, size_t size) {
  if (!Archive(reader) || !name) return false;
  zip_file_t* file = zip_fopen(Archive(reader), name, 0);
  if (!file) return false;
  size_t done = 0;
  bool ok = true;
  // A read may return less than asked: for size 10, reads of 6 and 4 end the loop at done 10. Zero
  // or a negative result before that fails.
  while (ok && done < size) {
    const zip_int64_t got = zip_fread(file, static_cast<char*>(buffer) + done, size - done);
    if (got <= 0) ok = false;
    else done += static_cast<size_t>(got);
  }
  // The entry must end exactly there.
  char extra;
  // A result of 1 means the entry is longer than size, a negative one a read error.
  if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
  zip_fclose(file);
  return ok && done == size;
}

void ZipReaderEnd(ZipReader* reader) {
  if (Archive(reader)) zip_discard(Archive(reader));
  reader->archive = nullptr;
}

}  // namespace gev
