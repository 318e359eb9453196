// Readers and writers of the shared parameter file (see param_file.h).
#include "common/param_file.h"

#include <cstdio>
#include <sstream>

#include "os/kernel.h"
#include "param/param_io.h"

namespace gige2 {

namespace {

// Name of the named mutex that serialises every load-to-save of the file.
constexpr char kLockName[] = "VX3_GigE_param.ini.lock";

// Adapter addresses are stored as two keys, suffix _high for the bits above 31 and _low for the
// lower 32, because ParamValue yields only 32 bits per key.
std::string MacKey(const char* suffix) { return std::string(kKeyMac) + suffix; }

// Takes a signed value, so a 32-bit pattern with the top bit set is written negative: 0xFFFFFFFF
// becomes "-1". ParamValue reads that as -1 and the cast back to uint32_t restores the bits.
// Written unsigned, the same number would saturate at 0x7FFFFFFF when read.
std::string Decimal(int32_t v) { return std::to_string(v); }

// Loads the file opened with the given sharing into doc.
bool LoadShared(const std::string& path, paramio::Share share, IniDocument* doc) {
  std::string text;
  // A file that cannot be opened and one that fails during reading give the same false, and doc is
  // not touched in either case.
  if (paramio::ReadWhole(path, share, &text) != paramio::ReadResult::Ok) return false;
  std::istringstream in(text);
  doc->Read(in);
  return true;
}

// Common start of every reader: path, file opened for shared reading, load.
uint32_t LoadForRead(IniDocument* doc, std::string* path) {
  // The path goes back to the caller as well, because the locked readers save to it after reading.
  if (!ParamFilePath(path)) return kParamFolderUnknown;
  return LoadShared(*path, paramio::Share::Read, doc) ? kParamOk : kParamNotFound;
}

// Looks for the name with the highest address byte first, then for the reversed name. When a file
// holds both sections, the first form wins.
IniSection* FindAdapterSection(const IniDocument& doc, uint64_t mac) {
  IniSection* s = doc.FindSection(AdapterSectionName(mac));
  return s ? s : doc.FindSection(AdapterSectionNameSecond(mac));
}

// The keys of an adapter section, in the order they are read; all but the
// packet size are required.
uint32_t ReadSectionKeys(const IniSection& section, Gen2Kind kind, TransferParametersGigE* rec,
                         uint32_t* heartbeat) {
  *rec = TransferParametersGigE{};
  uint32_t high = 0, low = 0;
  struct Field {
    std::string key;
    uint32_t* target;
  } fields[] = {{kKeyFlags, &rec->flags},
                {kKeyHeartbeat, heartbeat},
                {MacKey("_high"), &high},
                {MacKey("_low"), &low},
                {kKeyPacketDelay, &rec->packetDelay},
                {kKeyResendPercent, &rec->resendPercent}};
  // Stops at the first missing key. Fields earlier in the list are already filled by then, so the
  // record may be used only after kParamOk.
  for (const Field& f : fields) {
    IniKey* key = section.FindKey(f.key);
    if (!key) return kParamKeyMissing;
    *f.target = static_cast<uint32_t>(ParamValue(key->GetValue()));
  }
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. With high
  // 17 and low 573785173 the result is 0x001122334455.
  rec->adapterMac = (static_cast<uint64_t>(high) << 32) | low;
  // A missing packet size is no error: 1280 is used for Usb3 and 1460 for other kinds.
  IniKey* size = section.FindKey(kKeyPacketSize);
  rec->packetSize = size ? static_cast<uint32_t>(ParamValue(size->GetValue()))
                         : (kind == Gen2Kind::Usb3 ? 1280u : 1460u);
  return kParamOk;
}

// Adapter-section readers: locked load, section, keys, save back.
uint32_t ReadAdapter(uint64_t mac, Gen2Kind kind, TransferParametersGigE* rec,
                     uint32_t* heartbeat) {
  // Held until return, so no other holder of the lock can change the file between this load and
  // the save below.
  ParamFileLock lock;
  if (!lock.Held()) return kParamNotFound;
  IniDocument doc;
  std::string path;
  // The test treats any nonzero result as failure, so kParamOk has to stay zero.
  if (uint32_t r = LoadForRead(&doc, &path)) return r;
  IniSection* section = FindAdapterSection(doc, mac);
  if (!section) return kParamNotFound;
  // A missing key is reported as kParamNotFound here, so callers cannot tell an incomplete section
  // from an absent one.
  if (ReadSectionKeys(*section, kind, rec, heartbeat) != kParamOk) return kParamNotFound;
  // Reading also rewrites the file, so a file that loads but cannot be saved makes the read fail,
  // although rec is already filled.
  return doc.Save(path) ? kParamOk : kParamSaveFailed;
}

// One value of the adapter section.
uint32_t ReadField(uint64_t mac, Gen2Kind kind, uint32_t TransferParametersGigE::*field,
                   uint32_t* out) {
  // The whole section is read even for one value, so any missing required key fails the call. The
  // pointer to member picks the field, and out is written only on success.
  TransferParametersGigE rec;
  uint32_t heartbeat;
  uint32_t r = ReadAdapter(mac, kind, &rec, &heartbeat);
  if (r == kParamOk) *out = rec.*field;
  return r;
}

}  // namespace

// The mutex is created unowned and then waited for, so creating it and finding an existing one
// take the same path. KeepFlagsInStep takes the lock again through the functions it calls, so the
// owning thread must be able to acquire it repeatedly.
ParamFileLock::ParamFileLock(uint32_t timeoutMs) {
  mutex_.reset(os::CreateMutex(false, kLockName));
  if (!mutex_) return;
  uint32_t w = os::WaitForSingleObject(mutex_.get(), timeoutMs);
  // An owner that died mid-update left the file whole (saves replace it in
  // one step), so an abandoned lock is simply taken over.
  held_ = w == os::kWaitObject0 || w == os::kWaitAbandoned0;
}

// Releases only what the constructor acquired. Nested locks on one thread each release once, so
// the mutex becomes free when the outermost one ends.
ParamFileLock::~ParamFileLock() {
  if (held_) os::ReleaseMutex(mutex_.get());
}

// Highest byte first, in lower-case hex without leading zeros: 0x001122334455 gives
// "0x0-11-22-33-44-55". The longest name has 19 characters, so the buffer never truncates.
std::string AdapterSectionName(uint64_t mac) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "0x%x-%x-%x-%x-%x-%x", unsigned(mac >> 40 & 0xFF),
                unsigned(mac >> 32 & 0xFF), unsigned(mac >> 24 & 0xFF), unsigned(mac >> 16 & 0xFF),
                unsigned(mac >> 8 & 0xFF), unsigned(mac & 0xFF));
  return buf;
}

// The same form with the lowest byte first: 0x001122334455 gives "0x55-44-33-22-11-0".
std::string AdapterSectionNameSecond(uint64_t mac) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "0x%x-%x-%x-%x-%x-%x", unsigned(mac & 0xFF),
                unsigned(mac >> 8 & 0xFF), unsigned(mac >> 16 & 0xFF), unsigned(mac >> 24 & 0xFF),
                unsigned(mac >> 32 & 0xFF), unsigned(mac >> 40 & 0xFF));
  return buf;
}

// Only builds the path and creates nothing; GetIniFilePath is the variant that makes the folder
// and the file. On failure path is left unchanged.
bool ParamFilePath(std::string* path) {
  std::string folder;
  if (!paramio::CommonAppDataFolder(&folder)) return false;
  *path = paramio::Join(paramio::Join(folder, "olk"), kParamFileName);
  return true;
}

// Reads a leading decimal number and ignores what follows: "12abc" gives 12, while "0x3" and empty
// text give 0.
int32_t ParamValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Clamping after each digit keeps the 64-bit product far from overflow, however many digits the
  // text has.
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 0x80000000LL) v = 0x80000000LL;  // saturate as the C library does
  }
  // The sign is applied before the upper clamp, so "-2147483648" survives exactly while
  // "2147483648" becomes 2147483647.
  if (negative) v = -v;
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return static_cast<int32_t>(v);
}

// Works on a section the caller already has, without lock or file access. The heartbeat key is
// still required although its value is dropped, and a missing key is returned as kParamKeyMissing.
uint32_t ReadEthernetSection(const IniSection& section, Gen2Kind kind,
                             TransferParametersGigE* record) {
  uint32_t heartbeat = 0;
  return ReadSectionKeys(section, kind, record, &heartbeat);
}

uint32_t ReadPacketDelayFromIni(uint64_t mac, uint32_t* packetDelay) {
  // The kind affects only the fallback packet size, so the fixed Usb2 has no influence on the
  // delay.
  return ReadField(mac, Gen2Kind::Usb2, &TransferParametersGigE::packetDelay, packetDelay);
}

uint32_t ReadPacketSizeFromIni(uint64_t mac, Gen2Kind kind, uint32_t* packetSize) {
  return ReadField(mac, kind, &TransferParametersGigE::packetSize, packetSize);
}

uint32_t ReadFlagsFromIni(uint64_t mac, uint32_t* flags) {
  return ReadField(mac, Gen2Kind::Usb2, &TransferParametersGigE::flags, flags);
}

uint32_t ReadHeartbeatFromIni(uint64_t mac, uint16_t* heartbeatMs) {
  TransferParametersGigE rec;
  uint32_t hb = 0;
  uint32_t r = ReadAdapter(mac, Gen2Kind::Usb2, &rec, &hb);
  // The limits are applied before narrowing to 16 bits: 70000 gives 65535 instead of wrapping to
  // 4464, and 500 is raised to 3000.
  if (r == kParamOk) *heartbeatMs = static_cast<uint16_t>(hb < 3000 ? 3000 : hb > 65535 ? 65535 : hb);
  return r;
}

uint32_t ReadCameraSyncFromIni(bool* on) {
  *on = false;
  ParamFileLock lock;
  if (!lock.Held()) return kParamNotFound;
  IniDocument doc;
  std::string path;
  if (uint32_t r = LoadForRead(&doc, &path)) return r;
  IniSection* section = doc.FindSection(kSectionCamSync);
  if (!section) return kParamNotFound;
  IniKey* key = section->FindKey(kKeyMultiCameraSync);
  if (!key) return kParamKeyMissing;
  bool value = ParamValue(key->GetValue()) != 0;
  // The value is handed out only after the save worked, so on every failure the caller sees false.
  if (!doc.Save(path)) return kParamSaveFailed;
  *on = value;
  return kParamOk;
}

uint32_t WriteCameraSyncToIni(bool on) {
  ParamFileLock lock;
  std::string path;
  if (!ParamFilePath(&path)) return kParamFolderUnknown;
  IniDocument doc;
  // A missing file is not created here. Share::None also asks for write access, so a file that
  // cannot be written fails at the load, before anything is edited.
  if (!lock.Held() || !LoadShared(path, paramio::Share::None, &doc)) return kParamNotFound;
  doc.SetValue(kSectionCamSync, kKeyMultiCameraSync, on ? "1" : "0");
  return doc.Save(path) ? kParamOk : kParamSaveFailed;
}

uint32_t WriteFlagsToIni(uint32_t flags, uint64_t mac) {
  ParamFileLock lock;
  std::string path;
  IniDocument doc;
  // The checks run in this order and share one result, so a busy lock or an unreadable file is
  // also reported as an unknown folder.
  if (!lock.Held() || !ParamFilePath(&path) || !LoadShared(path, paramio::Share::None, &doc))
    return kParamFolderUnknown;
  IniSection* section = FindAdapterSection(doc, mac);
  // A new section gets the reversed name, which FindAdapterSection finds on its second try.
  if (!section) section = doc.GetSection(AdapterSectionNameSecond(mac));
  section->SetValue(kKeyFlags, std::to_string(flags));
  return doc.Save(path) ? kParamOk : kParamFlagsSaveFailed;
}

uint32_t KeepFlagsInStep(uint64_t mac, bool syncOn) {
  ParamFileLock lock;  // the read and the write form one update
  uint32_t flags = 0;
  // Unreadable flags count as 0, so the write still happens and stores either the sync bit alone
  // or 0.
  if (ReadFlagsFromIni(mac, &flags) != kParamOk) flags = 0;
  // Only the sync bit changes; the other flag bits keep their stored state.
  flags = syncOn ? (flags | kTransferFlagMultiCameraSync) : (flags & ~kTransferFlagMultiCameraSync);
  return WriteFlagsToIni(flags, mac);
}

// Fills a record in memory only. Save2Ini stores the delay, resend percentage, flags and packet
// size from such a record, but not the pixel format or camera address.
TransferParametersGigE DefaultEntry(uint64_t mac, uint32_t cameraAddress, Gen2Kind kind) {
  TransferParametersGigE e{};
  e.packetDelay = 4000;
  e.resendPercent = 30;
  e.flags = 1;
  e.pixelFormat = 0x01100007;
  e.cameraAddress = cameraAddress;
  e.packetSize = kind == Gen2Kind::Usb2 ? 1460 : 1280;
  e.adapterMac = mac;
  return e;
}

bool GetIniFilePath(std::string* path) {
  std::string folder;
  if (!paramio::CommonAppDataFolder(&folder)) return false;
  std::string olk = paramio::Join(folder, "olk");
  // The folder has to exist before the file can be created in it.
  if (!paramio::EnsureFolder(olk)) return false;
  *path = paramio::Join(olk, kParamFileName);
  // Taken before the exclusive open, which would otherwise fail whenever another lock holder has
  // the file open. The path is already set if the lock or the test fails.
  ParamFileLock lock;
  return lock.Held() && paramio::CreateIfMissingAndTestExclusive(*path);
}

uint32_t Save2Ini(uint64_t mac, const TransferParametersGigE& entry, const std::string& path) {
  ParamFileLock lock;
  IniDocument doc;
  if (!lock.Held() || !LoadShared(path, paramio::Share::Read, &doc)) return kParamDefaultFailed;
  IniSection* section;
  // With a logging section present, an existing adapter section is emptied first so that no old
  // keys remain. Without one, the logging section is added and the adapter section is taken
  // without clearing.
  if (doc.FindSection(kSectionLogging)) {
    section = doc.FindSection(AdapterSectionName(mac));
    if (section) section->Clear();
    else section = doc.GetSection(AdapterSectionName(mac));
  } else {
    doc.SetValue(kSectionLogging, kKeyLogging, "0x00000000");
    section = doc.GetSection(AdapterSectionName(mac));
  }
  // The heartbeat is a constant here and does not come from entry.
  section->SetValue(kKeyHeartbeat, "10000");
  section->SetValue(kKeyPacketDelay, Decimal(static_cast<int32_t>(entry.packetDelay)));
  section->SetValue(kKeyResendPercent, Decimal(static_cast<int32_t>(entry.resendPercent)));
  section->SetValue(kKeyFlags, Decimal(static_cast<int32_t>(entry.flags)));
  // The address comes from the mac argument, not from entry.adapterMac. A low half of 0x80000000
  // is stored as -2147483648 and reads back to the same bits.
  section->SetValue(MacKey("_low"), Decimal(static_cast<int32_t>(mac & 0xFFFFFFFFu)));
  section->SetValue(MacKey("_high"), Decimal(static_cast<int32_t>(mac >> 32)));
  section->SetValue(kKeyPacketSize, Decimal(static_cast<int32_t>(entry.packetSize)));
  return doc.Save(path) ? kParamOk : kParamDefaultFailed;
}

// Returns the raw text without parsing or saving. A lock that is not obtained counts as
// OpenFailed, and after ReadFailed the text may hold the part read so far.
ParamTextRead ReadParamFileText(const std::string& path, std::string* text) {
  ParamFileLock lock;
  if (!lock.Held()) return ParamTextRead::OpenFailed;
  switch (paramio::ReadWhole(path, paramio::Share::Read, text)) {
    case paramio::ReadResult::Ok: return ParamTextRead::Ok;
    case paramio::ReadResult::OpenFailed: return ParamTextRead::OpenFailed;
    default: return ParamTextRead::ReadFailed;
  }
}

bool ReadLoadGige1FromIni() {
  IniDocument doc;
  std::string path;
  if (LoadForRead(&doc, &path) != kParamOk) return true;
  IniSection* section = doc.FindSection(kSectionGigeControl);
  IniKey* key = section ? section->FindKey(kKeyLoadGige1) : nullptr;
  // True unless the value starts with the character 0, so a missing file, section or key and an
  // empty value all mean true. Values are not trimmed: " 0" gives true, while "01" gives false.
  return !(key && !key->GetValue().empty() && key->GetValue()[0] == '0');
}

}  // namespace gige2
