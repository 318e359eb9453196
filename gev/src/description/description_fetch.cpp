// Fetching the description: the URL registers, the text in camera memory
// read in chunks, a description file, the saved copy and the unzipping.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "description/description_load.h"
#include "description/zip_reader.h"
#include "device/control_channel.h"
#include "device/device_table.h"
#include "os/file.h"
#include "os/registry.h"
#include "os/ui.h"

namespace gev {

namespace {

constexpr uint32_t kFirstUrl = 0x0200;
constexpr uint32_t kSecondUrl = 0x0400;
constexpr uint32_t kUrlBytes = 512;
constexpr uint32_t kChunk = 512;
constexpr int kReadFailuresAllowed = 4;  // the fifth failed read ends a fetch
constexpr size_t kFileNameBytes = 256;

// One name for the whole process, replaced by the next fetch or file read of whichever camera.
// SaveDescriptionCopy takes its file name from here, so it has to follow the fetch it belongs to.
char g_xmlFileName[kFileNameBytes] = {};

// A name that does not fit is stored as empty rather than cut, and SaveDescriptionCopy then writes
// no file.
void SetXmlFileName(const std::string& name) {
  std::snprintf(g_xmlFileName, sizeof g_xmlFileName, "%s", name.size() < kFileNameBytes ? name.c_str() : "");
}

// Turns a failed allocation into false, so that callers can return a status. The bytes are zeroed,
// which leaves zeros behind a text shorter than the buffer.
bool Allocate(std::vector<char>* bytes, size_t size) {
  try {
    bytes->assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return false;
  }
}

// The spelling a wins wherever it stands, even if b occurs earlier in the text. Null means neither
// was found.
const char* Find(const char* text, const char* a, const char* b) {
  const char* p = std::strstr(text, a);
  return p ? p : std::strstr(text, b);
}

// Up to digits hexadecimal digits; reading stops at the first other character.
uint32_t Hex(const char* text, size_t digits) {
  // Each digit moves the earlier ones up by four bits: "1a" gives 1, then 0x1A. Callers ask for at
  // most 8 digits, which just fill the 32 bits.
  uint32_t v = 0;
  for (size_t i = 0; i < digits && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    v = v << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return v;
}

// The URL of the first register, or of the second when the first cannot be read.
uint16_t ReadUrl(uint8_t camera, char* url) {
  DeviceRecord& rec = Record(camera);
  uint16_t status = ReadMemory(rec, kFirstUrl, kUrlBytes, url);
  // Denied access is not retried at the second register, and it reaches the caller unchanged.
  // Other failures end as GEV_ERR_DESCRIPTION_URL once both reads have failed.
  if (status != 0 && status != GEV_STATUS_ACCESS_DENIED) status = ReadMemory(rec, kSecondUrl, kUrlBytes, url);
  if (status == GEV_STATUS_ACCESS_DENIED) {
    DeviceLog(camera, "[ERROR] - Can't get first url from memory.");
    return status;
  }
  if (status != 0) {
    DeviceLog(camera, "[ERROR] - Can't get url from memory.");
    return GEV_ERR_DESCRIPTION_URL;
  }
  return 0;
}

// Reads length bytes from address in chunks of 512 (the last rounded up to
// 4 bytes) into bytes; a failed chunk is read again, and the fifth failure
// of the fetch ends it with 0xC022.
uint16_t ReadChunks(uint8_t camera, uint32_t address, uint32_t length, char* bytes) {
  DeviceRecord& rec = Record(camera);
  char chunkBuffer[kChunk];
  int failures = 0;
  uint32_t done = 0;
  // A length of 0 reads nothing and succeeds.
  while (done < length) {
    const uint32_t left = length - done;
    // For a length of 1021 the second chunk has 509 bytes left and reads 512, so bytes must have
    // room for the length rounded up to 4.
    const uint32_t chunk = left >= kChunk ? kChunk : (left + 3) & ~3u;
    std::memset(chunkBuffer, 0, sizeof chunkBuffer);
    if (ReadMemory(rec, address, chunk, chunkBuffer) != 0) {
      if (++failures > kReadFailuresAllowed) {
        DeviceLog(camera, "[ERROR] - Unable to read xml file from memory.");
        return GEV_ERR_DESCRIPTION_READ;
      }
      // Neither address nor done has moved, so the same chunk is read next. The failure count is
      // not reset by a later success.
      continue;
    }
    std::memcpy(bytes + done, chunkBuffer, chunk);
    address += chunk;
    // Counts only the wanted bytes, so done ends exactly at length and left cannot wrap below
    // zero.
    done += std::min(chunk, left);
  }
  return 0;
}

// The maker's text starts at its first "<", which must lie within the first
// 11 bytes.
uint16_t StartAtTag(uint8_t camera, DescriptionText* text) {
  // A text shorter than 11 bytes is searched only to its end; an empty one counts as having no
  // tag.
  const size_t scan = std::min<size_t>(11, text->size);
  const char* begin = text->bytes.data();
  const char* tag = static_cast<const char*>(std::memchr(begin, '<', scan));
  if (!tag) {
    const char* line = "[ERROR] - get_xml_memory_OLK: no start char \"<\" found!";
    DeviceLog(camera, line);
    os::MessageBox(0, line, "Error: Exception OLKTesselLib.dll", os::kMbOk | os::kMbIconWarning);
    text->bytes.clear();
    text->size = 0;
    return GEV_ERR_PARSE;
  }
  // What stood before the "<" is not part of the text.
  const size_t skip = static_cast<size_t>(tag - begin);
  // Erasing shifts the rest forward, so size has to shrink by the same amount. With three bytes
  // before the "<", both lose 3.
  text->bytes.erase(text->bytes.begin(), text->bytes.begin() + static_cast<std::ptrdiff_t>(skip));
  text->size -= static_cast<uint32_t>(skip);
  return 0;
}

}  // namespace

DescriptionUrl ParseDescriptionUrl(const char* raw, size_t size) {
  // The register need not hold a terminated string, so the length is bounded by size.
  const std::string text(raw, strnlen(raw, size));
  DescriptionUrl url;
  // Tested before "local:", so a text holding both is taken as a file. Everything after the colon
  // is the path.
  if (const char* file = Find(text.c_str(), "file:", "File:")) {
    url.form = DescriptionUrl::Form::File;
    url.path = file + 5;
    return url;
  }
  if (!Find(text.c_str(), "local:", "Local:")) return url;
  url.form = DescriptionUrl::Form::Local;
  const size_t first = text.find(';');
  if (first == std::string::npos) return url;
  url.separated = true;
  // The three characters before the first semicolon serve as the file type.
  // "Local:cam.zip;C0000000;1A2B" has it at index 13, which gives marker "zip", name "cam.zip",
  // address 0xC0000000 and length 6699.
  url.marker = text.substr(first >= 3 ? first - 3 : 0, first >= 3 ? 3 : first);
  // The name starts at index 6, behind a "local:" that opens the text. Below index 7 there is no
  // character left for a name, and it stays empty.
  if (first >= 7) url.name = text.substr(6, first - 6);
  const size_t second = text.find(';', first + 1);
  const size_t addressEnd = second == std::string::npos ? text.size() : second;
  url.address = Hex(text.c_str() + first + 1, std::min<size_t>(8, addressEnd - first - 1));
  // Hex stops at the first character that is no digit, so anything following the length is
  // ignored. Without a second semicolon the length keeps its initial value.
  if (second != std::string::npos) url.length = Hex(text.c_str() + second + 1, 8);
  return url;
}

// Reduces a name to one that can be joined to a folder: "C:\data\cam.zip" becomes "cam.zip". An
// empty result means the name cannot be used, as with dot names, control characters and characters
// Windows forbids in file names.
std::string SavedDescriptionName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string plain = slash == std::string::npos ? name : name.substr(slash + 1);
  if (plain.empty() || plain == "." || plain == ".." || plain.size() >= kFileNameBytes) return {};
  for (unsigned char c : plain)
    if (c < 0x20 || std::strchr(":*?\"<>|", c)) return {};
  return plain;
}

uint16_t FetchDescription(uint8_t camera, LoadPath path, DescriptionText* text) {
  *text = DescriptionText{};
  char raw[kUrlBytes + 1] = {};
  if (uint16_t status = ReadUrl(camera, raw)) return status;
  const DescriptionUrl url = ParseDescriptionUrl(raw, kUrlBytes);
  if (url.form == DescriptionUrl::Form::File) {
    if (uint16_t status = ReadDescriptionFile(url.path.c_str(), text)) return status;
    // Set only after the read, because ReadDescriptionFile resets the whole text first.
    text->fromCamera = true;
    return text->present() ? 0 : GEV_ERR_DESCRIPTION_URL;
  }
  if (url.form == DescriptionUrl::Form::None) {
    DeviceLog(camera, "[ERROR] - Unable to parse first URL for \"local:\" format.");
    return GEV_ERR_DESCRIPTION_URL;
  }
  if (!url.separated) return 0;  // no text: reported as size 0
  SetXmlFileName(url.name);
  DeviceLogF(camera, "[INFO] - XML-Name: %s, Address: 0x%08X, Length: %d", url.name.c_str(), url.address,
             static_cast<int>(url.length));
  // The length comes from the camera, so it is checked before memory is reserved for it.
  if (url.length > kMaxDescriptionBytes) {
    DeviceLogF(camera, "[ERROR] - Xml file length %u too large.", url.length);
    return GEV_ERR_DESCRIPTION_EMPTY;
  }
  // The 4 extra bytes cover the rounding of the last chunk, at most 3, and leave at least one zero
  // byte behind it.
  if (!Allocate(&text->bytes, size_t{url.length} + 4)) return GEV_ERR_MEMORY;
  text->size = url.length;
  text->fromCamera = true;
  // Only the Generic path marks a text as zipped; the Maker path looks for a "<" instead. The
  // comparison is case-sensitive.
  text->zipped = path == LoadPath::Generic && url.marker.find("zip") != std::string::npos;
  const uint16_t status = ReadChunks(camera, url.address, url.length, text->bytes.data());
  // Runs before the read status is looked at. If no "<" arrived in the first bytes, GEV_ERR_PARSE
  // is returned, otherwise the status of the read.
  if (path == LoadPath::Maker) {
    if (uint16_t tagStatus = StartAtTag(camera, text)) return tagStatus;
  }
  if (status != 0) {
    text->bytes.clear();
    text->size = 0;
  }
  return status;
}

uint16_t ReadDescriptionFile(const char* path, DescriptionText* text) {
  *text = DescriptionText{};
  const std::string native = os::NativePath(path);
  os::UniqueHandle f(os::CreateFile(native.c_str(), os::kGenericRead, os::kFileShareRead, os::kOpenExisting,
                                    os::kFileAttributeNormal));
  if (!f) return GEV_ERR_FILE_OPEN;
  uint64_t count = 0;
  uint32_t got = 0;
  uint16_t status = 0;
  // The steps form one chain, so that each failure reaches the single close and cleanup below. An
  // empty file skips the read and succeeds with size 0, while a short read is an error.
  if (!os::GetFileSize(f.get(), &count) || count > kMaxDescriptionBytes) status = GEV_ERR_FILE_READ;
  else if (!Allocate(&text->bytes, static_cast<size_t>(count) + 0x10000)) status = GEV_ERR_MEMORY;
  else if (count != 0 &&
           (!os::ReadFile(f.get(), text->bytes.data(), static_cast<uint32_t>(count), &got) || got != count))
    status = GEV_ERR_FILE_READ;
  f.reset();
  if (status != 0) {
    text->bytes.clear();
    return status;
  }
  text->size = static_cast<uint32_t>(count);
  // Looks for ".zip" anywhere in the path, in lower case only.
  text->zipped = std::strstr(path, ".zip") != nullptr;
  // Stores the full path; SavedDescriptionName removes the folders when a copy is saved.
  SetXmlFileName(path);
  return 0;
}

// Failures are only logged, so a copy that cannot be written does not stop the caller. The bytes
// are written as they stand: before UnzipDescription that is the archive, afterwards the extracted
// text.
void SaveDescriptionCopy(uint8_t camera, const DescriptionText& text) {
  if (!text.fromCamera || !Record(camera).saveXml) return;
  DeviceLog(camera, "[INFO] - Save xml file.");
  const std::string name = SavedDescriptionName(g_xmlFileName);
  // An unusable name gives no handle and so shares the error path of a failed create. An existing
  // copy is overwritten.
  const os::UniqueHandle f(name.empty() ? os::kNoHandle
                                        : os::CreateFile((std::string(LibraryFolder()) + "\\" + name).c_str(),
                                                         os::kGenericWrite, 0, os::kCreateAlways,
                                                         os::kFileAttributeNormal));
  if (!f) {
    DeviceLog(camera, "[ERROR] - Can't create xml file.");
    return;
  }
  uint32_t written = 0;
  if (!os::WriteFile(f.get(), text.bytes.data(), text.size, &written) || written != text.size)
    DeviceLog(camera, "[ERROR] - Can't write xml file.");
}

// Takes only the first entry of the archive. Extraction goes to a separate buffer, so on failure
// text still holds the archive.
uint16_t UnzipDescription(uint8_t camera, DescriptionText* text) {
  ZipReader reader;
  if (!ZipReaderInitMem(&reader, text->bytes.data(), text->size)) {
    DeviceLog(camera, "[ERROR] - mz_zip_reader_init_file() failed!");
    return GEV_ERR_UNZIP;
  }
  ZipEntryStat entry;
  std::vector<char> extracted;
  uint16_t status = 0;
  // The size is the archive's own statement, so it is checked before it is used for an allocation.
  if (!ZipReaderFileStat(&reader, 0, &entry) || entry.uncompressedSize > kMaxDescriptionBytes) {
    DeviceLog(camera, "[ERROR] - mz_zip_reader_file_stat() failed!");
    status = GEV_ERR_UNZIP;
  } else if (!Allocate(&extracted, static_cast<size_t>(entry.uncompressedSize))) {
    status = GEV_ERR_MEMORY;
  } else if (!ZipReaderExtractFileToMem(&reader, entry.name.c_str(), extracted.data(), extracted.size())) {
    DeviceLog(camera, "[ERROR] - mz_zip_reader_extract_file_to_heap() failed!");
    status = GEV_ERR_UNZIP;
  }
  // Reached by success and failure alike once the reader has been initialised.
  ZipReaderEnd(&reader);
  if (status != 0) return status;
  DeviceLogF(camera, "[INFO] - Successfully extracted file, size %lld",
             static_cast<long long>(entry.uncompressedSize));
  // The new buffer is exactly as long as the text, with no zero byte behind it, so users must go
  // by size. The zipped flag stays as it was.
  text->bytes = std::move(extracted);
  text->size = static_cast<uint32_t>(entry.uncompressedSize);
  return 0;
}

// The first key that opens decides, with the current user's keys tried before the machine's. If it
// lacks the value, the result is still true, with an empty folder.
bool InstallFolder(std::string* folder) {
  static const struct {
    os::RegKey root;
    const char* key;
  } kKeys[] = {
      {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
      {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morlund.gige"},
      {os::kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
  };
  for (const auto& k : kKeys) {
    os::RegKey key = 0;
    if (os::RegOpenKeyEx(k.root, k.key, os::kKeyRead, &key) != 0) continue;
    char value[261] = {};
    // One byte less than the buffer, because registry strings may come without a terminator; the
    // last byte is set to zero below.
    uint32_t size = 260;
    uint32_t type = 0;
    if (os::RegQueryValueEx(key, "UninstallDir", &type, value, &size) != 0) value[0] = 0;
    os::RegCloseKey(key);
    value[260] = 0;
    *folder = value;
    return true;
  }
  return false;
}

}  // namespace gev
