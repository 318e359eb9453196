// The test side of the stand-ins: installation in the machine-state root and
// the library's test exports.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "drivers/standin.h"
#include "os/file.h"
#include "os/module.h"
#include "os/system.h"
#include "os/registry.h"
#include "os/wire.h"

namespace drivers {

namespace {

// Install writes its value under this key and Uninstall deletes the whole key, so both must build
// the path here.
std::string ServiceKey(StandIn which) {
  return std::string("SYSTEM\\CurrentControlSet\\Services\\") + DeviceName(which);
}

struct StandInNames {
  const char* device;
  const char* module;
};
// By StandIn.
constexpr StandInNames kNames[] = {
    {"OLKGigEDrvG2", "OLKGigEDrvG2.dll"},
    {"zorbGEVFilter", "zorbGEVFilter.dll"},
    {"OLKGigEDrv", "OLKGigEDrv.dll"},
};
// The table is indexed by the enum's value, so a missing or extra row would shift or overrun it.
// This checks the number of rows, not their order.
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(StandIn::Gen1) + 1);

// The Gen1 driver's file, where the libraries read the driver version.
std::string DriverFolder() {
  std::string windows;
  if (!os::GetKnownFolder(os::KnownFolder::Windows, &windows)) return std::string();
  return windows + "\\system32\\drivers";
}
std::string DriverFilePath() {
  const std::string folder = DriverFolder();
  // An empty folder is passed on as an empty path, which callers take as unknown.
  return folder.empty() ? folder : folder + "\\OLKGigEDrv.sys";
}

bool ParseVersion(const char* text, uint16_t v[4]) {
  unsigned a, b, c, d;
  char end;
  if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4) return false;
  // Each part must fit in 16 bits, so 65535 passes and 65536 does not. v is written only after all
  // four pass, so a refused text leaves it unchanged.
  if (a > 0xFFFF || b > 0xFFFF || c > 0xFFFF || d > 0xFFFF) return false;
  v[0] = static_cast<uint16_t>(a);
  v[1] = static_cast<uint16_t>(b);
  v[2] = static_cast<uint16_t>(c);
  v[3] = static_cast<uint16_t>(d);
  return true;
}

// Replaces every whole occurrence of from (followed by stop) with to, padded
// with pad to from's length. Returns the number replaced.
size_t ReplaceAll(std::vector<uint8_t>* bytes, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to,
                  const std::vector<uint8_t>& stop, uint8_t pad) {
  std::vector<uint8_t> pattern = from;
  pattern.insert(pattern.end(), stop.begin(), stop.end());
  size_t n = 0;
  for (auto it = bytes->begin();
       (it = std::search(it, bytes->end(), pattern.begin(), pattern.end())) != bytes->end();
       it += static_cast<std::ptrdiff_t>(pattern.size())) {
    std::fill(std::copy(to.begin(), to.end(), it), it + static_cast<std::ptrdiff_t>(from.size()), pad);
    ++n;
  }
  return n;
}

// Correct for ASCII, which is enough for versions made of digits and dots: '2' becomes the bytes
// 0x32 0x00.
std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> w;
  for (char c : text) w.insert(w.end(), {static_cast<uint8_t>(c), 0});
  return w;
}

// Sets the file version of a library image to v (text given as "a.b.c.d",
// no longer than the image's own version text): the version line of its
// module information (ELF), or the fixed file information and the version
// strings of its version resource (PE). False when neither is found.
bool SetImageVersion(std::vector<uint8_t>* image, const std::string& own, const std::string& text,
                     const uint16_t v[4]) {
  // ReplaceAll relies on this; a longer text would run over the bytes behind the old one.
  if (text.size() > own.size()) return false;
  auto bytes = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  // The leading newline ties the match to the start of a line, and the spaces used as padding keep
  // the line's length.
  size_t found = ReplaceAll(image, bytes("\nversion " + own), bytes("\nversion " + text), {'\n'}, ' ');
  const std::vector<uint8_t> signature = {0xBD, 0x04, 0xEF, 0xFE};  // VS_FIXEDFILEINFO
  auto fixed = std::search(image->begin(), image->end(), signature.begin(), signature.end());
  // The last write below covers bytes 20 to 23 from the signature, so 24 bytes must remain.
  if (fixed != image->end() && image->end() - fixed >= 24) {
    const uint32_t ms = uint32_t{v[0]} << 16 | v[1], ls = uint32_t{v[2]} << 16 | v[3];
    uint8_t* f = &*fixed;
    os::wire::PutLe32(f + 8, ms);  // file version
    os::wire::PutLe32(f + 12, ls);
    os::wire::PutLe32(f + 16, ms);  // product version
    os::wire::PutLe32(f + 20, ls);
    // The structure alone counts as a success, even when no version string matches. Zero padding
    // makes a shorter string end early while the bytes behind it stay in place.
    found += 1 + ReplaceAll(image, Utf16(own), Utf16(text), {0, 0}, 0);
  }
  return found > 0;
}

// Writes the driver file: a copy of the stand-in's library with the file
// version given, or its own.
bool WriteDriverFile(StandIn which, const char* version) {
  // Loaded just to learn the library's path; its contents are then read as an ordinary file.
  os::Handle m = os::LoadLibrary(ModuleName(which));
  if (!m) return false;
  const std::string library = os::ModulePath(m);
  (void)os::FreeLibrary(m);
  os::ModuleVersion own{};
  if (!os::GetFileVersion(library.c_str(), &own)) return false;
  // Four 16-bit numbers and three dots take at most 23 characters and the terminator.
  char ownText[32];
  std::snprintf(ownText, sizeof ownText, "%u.%u.%u.%u", own.major, own.minor, own.build, own.revision);
  uint16_t v[4] = {own.major, own.minor, own.build, own.revision};
  if (version && !ParseVersion(version, v)) return false;
  std::ifstream in(library, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open has its fail bit set without end-of-file, and is refused here.
  if (!in.good() && !in.eof()) return false;
  if (version && !SetImageVersion(&image, ownText, version, v)) return false;
  const std::string folder = DriverFolder();
  if (folder.empty()) return false;
  const std::string system32 = folder.substr(0, folder.rfind('\\'));
  // The parent comes first, since drivers cannot be created inside a missing system32. Folders
  // that already exist are left alone.
  for (const std::string& f : {system32, folder})
    if (!os::DirectoryExists(f.c_str()) && !os::CreateDirectory(f.c_str())) return false;
  std::ofstream out(os::NativePath(DriverFilePath().c_str()), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out.good();
}

}  // namespace

std::string DriverFile() { return DriverFilePath(); }

const char* DeviceName(StandIn which) { return kNames[static_cast<size_t>(which)].device; }
const char* ModuleName(StandIn which) { return kNames[static_cast<size_t>(which)].module; }

bool Install(StandIn which, const char* driverVersion) {
  // The file is written before the key, so a failure here does not list a driver that has no file.
  if (which == StandIn::Gen1 && !WriteDriverFile(which, driverVersion)) return false;
  return os::RegSetString(os::kHkeyLocalMachine, ServiceKey(which).c_str(), "StandInModule", 0,
                          ModuleName(which)) == 0;
}

bool Uninstall(StandIn which) {
  if (which == StandIn::Gen1) {
    const std::string file = DriverFilePath();
    // A missing file is no error, but one that cannot be deleted stops here and leaves the driver
    // listed.
    if (!file.empty() && os::FileExists(file.c_str()) && !os::DeleteFile(file.c_str())) return false;
  }
  return os::RegDeleteTree(os::kHkeyLocalMachine, ServiceKey(which).c_str()) == 0;
}

// The signatures must match the library's exports exactly, because the constructor casts the
// addresses without a check.
struct Control::Api {
  uint32_t (*logCount)();
  uint32_t (*logEntry)(uint32_t, LogEntry*);
  void (*clearLog)();
  void (*addFault)(const Fault*);
  void (*clearFaults)();
  uint32_t (*openFiles)();
};

// All or nothing: if the library or one of the exports is missing, module_ and api_ keep their
// zero values, Loaded() is false and the other methods do nothing or return empty results.
Control::Control(StandIn which) {
  os::Handle m = os::LoadLibrary(ModuleName(which));
  if (!m) return;
  auto* api = new Api{};
  bool ok = true;
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(os::GetProcAddress(m, name));
    // Once false, ok stays false, so a later success cannot hide a missing export.
    ok = ok && fn;
  };
  bind(api->logCount, "StandIn_LogCount");
  bind(api->logEntry, "StandIn_LogEntry");
  bind(api->clearLog, "StandIn_ClearLog");
  bind(api->addFault, "StandIn_AddFault");
  bind(api->clearFaults, "StandIn_ClearFaults");
  bind(api->openFiles, "StandIn_OpenFiles");
  if (!ok) {
    delete api;
    os::FreeLibrary(m);
    return;
  }
  module_ = m;
  api_ = api;
}

Control::~Control() {
  delete api_;
  // The function pointers lead into this library, so none may be called after it is freed.
  if (module_) os::FreeLibrary(module_);
}

std::vector<LogEntry> Control::Log() const {
  std::vector<LogEntry> out;
  if (!api_) return out;
  const uint32_t n = api_->logCount();
  out.reserve(n);
  LogEntry e;
  // The log can be cleared between the count and the reads; a refused entry then ends the loop
  // early.
  for (uint32_t i = 0; i < n && api_->logEntry(i, &e); ++i) out.push_back(e);
  return out;
}

std::vector<LogEntry> Control::Find(uint32_t code, LogKind kind) const {
  std::vector<LogEntry> out;
  // Searches a fresh copy of the log, so the returned entries stay valid after ClearLog.
  for (const LogEntry& e : Log())
    if (e.kind == kind && (code == 0 || e.code == code)) out.push_back(e);
  return out;
}

void Control::ClearLog() {
  if (api_) api_->clearLog();
}

void Control::AddFault(const Fault& fault) {
  if (api_) api_->addFault(&fault);
}

void Control::ClearFaults() {
  if (api_) api_->clearFaults();
}

uint32_t Control::OpenFiles() const { return api_ ? api_->openFiles() : 0; }

std::string Control::BindName(const LogEntry& entry) {
  std::string text;
  // inputSize is the request's full size and can exceed what the entry stores, so it is capped at
  // the stored bytes.
  const uint32_t n = entry.inputSize < kLogInputBytes ? entry.inputSize : kLogInputBytes;
  // An odd last byte is ignored: a size of 5 reads the units at 0 and 2.
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const uint16_t c = os::wire::GetLe16(entry.input + i);
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}

}  // namespace drivers
