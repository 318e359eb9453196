/*
 * Reads and writes the shared parameter file in whole load-modify-save rounds under its lock.
 * Readers of the standard path start in LoadForReading, take their values from the document and
 * end in SaveBack, whose result becomes theirs. ModifyFile does the same round for callers that
 * bring a path. The sync and flags writers first make sure that folder and file exist, then leave
 * the change to the gige2 functions. EnsureSharedFolder and EnsureSharedFileInFolder take no lock
 * themselves.
 */
#include "core/param_access.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>

#include "common/param_file.h"
#include "core/shared_files.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/ui.h"

namespace linkbench {

namespace {

using gige2::IniDocument;
using gige2::IniKey;
using gige2::IniSection;
using gige2::TransferParametersGigE;

// What a reader works on: the file's path and its document, under the lock.
struct LoadedFile {
  // As the first member, the lock is taken before the document exists and released after it is
  // gone, so the load and SaveBack fall under one hold.
  gige2::ParamFileLock lock;
  std::string folder, path;
  IniDocument doc;
};

constexpr char kFolderCaption[] = "Error: No OLK Logging Folder - Create it!";
constexpr char kParamFileCaption[] = "Error: No OLK vx3_gige_param.ini - Please create it manually!";

// atoi's reading: leading blanks, a sign, then the decimal digits.
int32_t LeadingDecimal(const std::string& text) {
  // Clamping keeps a long number from wrapping: "99999999999" gives 2147483647. Text without
  // leading digits gives 0.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

bool OpenAndClose(const std::string& path, uint32_t access, uint32_t creation) {
  // Share mode 0 makes the open fail while another handle to the file is open. The handle closes
  // on return, so this only probes the file and does not keep others out afterwards.
  const os::UniqueHandle f(os::CreateFile(path.c_str(), access, 0, creation, os::kFileAttributeNormal));
  return static_cast<bool>(f);
}

// The readers' first steps: the file must open for reading with nobody else
// holding it (and not be a link); then it is loaded, whatever the load gives.
uint32_t LoadForReading(LoadedFile* file) {
  // The order matters: ParamPaths fills the paths that the later checks use, and the link check
  // comes before the file is opened.
  if (!file->lock.Held() || !ParamPaths(&file->folder, &file->path) ||
      ParamPathsLinked(file->folder, file->path) ||
      !OpenAndClose(file->path, os::kGenericRead, os::kOpenExisting))
    return kIniNotFound;
  (void)file->doc.Load(file->path);
  return 0;
}

uint32_t SaveBack(const LoadedFile& file) { return file.doc.Save(file.path) ? 0 : kIniSaveFailed; }

// The value of a key within its limits; false when it is missing or out of them.
bool Take(const IniSection& section, const std::string& name, int64_t min, int64_t max, uint32_t* out) {
  const IniKey* key = section.FindKey(name);
  if (!key) return false;
  const int64_t v = gige2::ParamValue(key->GetValue());
  // The range is checked in 64 bits before the value is narrowed, so an oversized number is
  // refused instead of wrapping. Where the limits allow negatives, -1 is stored as 0xFFFFFFFF. A
  // refused value leaves the target untouched.
  if (v < min || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// A reader of one adapter section: load, section, keys, output, save.
template <class Output>
uint32_t ReadSection(uint64_t mac, uint32_t sectionFailure, Output output) {
  LoadedFile file;
  if (uint32_t r = LoadForReading(&file)) return r;
  const IniSection* section = file.doc.FindSection(gige2::AdapterSectionName(mac));
  TransferParametersGigE record;
  // A missing section and a bad key give the same code here, the caller's sectionFailure; the code
  // from ReadEthernetParams is dropped. Nothing is saved in that case.
  if (!section || ReadEthernetParams(*section, &record) != 0) return sectionFailure;
  // The output is set before the save, so a caller that gets kIniSaveFailed still holds the value
  // read.
  output(record);
  return SaveBack(file);
}

// The writers' first steps: the folder and the file, made for every user when
// missing, then the file opened for reading and writing with nobody else
// holding it. False after the message box of what failed.
bool EnsureSharedFile(MessageBoxes& boxes, uintptr_t owner, std::string* path) {
  return EnsureSharedFileInFolder(boxes, owner, gige2::kParamFileName, kParamFileCaption, path);
}

void FailureBox(MessageBoxes& boxes, uintptr_t owner, const char* format, const std::string& what,
                const char* caption) {
  std::string text(format);
  // The format must contain "%s": without it find returns npos and replace throws. Only the first
  // one is filled in.
  text.replace(text.find("%s"), 2, what);
  (void)boxes.Show(owner, text, caption, os::kMbOk | os::kMbIconError);
}

// A load-modify-save of the file at path under the file's lock: -1 when it
// cannot be read, -2 when it cannot be saved, else 0.
template <class Change>
int ModifyFile(const std::string& path, Change change) {
  gige2::ParamFileLock lock;
  // The folder keeps its trailing separator: "C:\a\b.ini" gives "C:\a\". Without a separator, npos
  // + 1 wraps to 0 and the folder is empty.
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  IniDocument doc;
  // The change runs only on a document that loaded, so a file that cannot be read is never
  // overwritten. A lock not held and a link also give -1.
  if (!lock.Held() || ParamPathsLinked(folder, path) || !doc.Load(path)) return -1;
  change(doc);
  return doc.Save(path) ? 0 : -2;
}

}  // namespace

bool EnsureSharedFolder(MessageBoxes& boxes, uintptr_t owner, std::string* folder) {
  std::string file;
  // No box appears here, since there is no folder name to put into it.
  if (!ParamPaths(folder, &file)) return false;
  // There is no file to check yet, so the folder stands in for both arguments.
  const bool linked = ParamPathsLinked(*folder, *folder);
  // A linked folder is refused even when it exists, and ends in the same message box as a failed
  // creation.
  if (!linked && (os::DirectoryExists(folder->c_str()) || CreateSharedFolder(*folder))) return true;
  FailureBox(boxes, owner, "Please create folder %s first and retry!", *folder, kFolderCaption);
  return false;
}

bool EnsureSharedFileInFolder(MessageBoxes& boxes, uintptr_t owner, const std::string& name,
                              const char* fileCaption, std::string* path) {
  std::string folder;
  if (!EnsureSharedFolder(boxes, owner, &folder)) return false;
  *path = folder + name;
  // The link check comes first so that neither creation nor opening goes through a link.
  // CreateSharedFile must run before the open, because kOpenAlways would also create a missing
  // file, but not as one made for every user.
  const bool ok = !os::IsSymbolicLink(path->c_str()) && (os::FileExists(path->c_str()) || CreateSharedFile(*path)) &&
                  OpenAndClose(*path, os::kGenericRead | os::kGenericWrite, os::kOpenAlways);
  if (!ok) FailureBox(boxes, owner, "Please create file %s first and retry!", *path, fileCaption);
  return ok;
}

uint32_t ReadToolSetting(const std::string& key, int32_t* value) {
  LoadedFile file;
  if (uint32_t r = LoadForReading(&file)) return r;
  const IniSection* section = file.doc.FindSection(kToolSettingsSection);
  if (!section) return kIniNotFound;
  const IniKey* k = section->FindKey(key);
  // Returning here skips SaveBack: the file is rewritten only after the key was found.
  if (!k) return kIniKeyMissing;
  *value = LeadingDecimal(k->GetValue());
  return SaveBack(file);
}

int ReadLoggingMask(const std::string& path, std::string* text) {
  // The change only reads, yet ModifyFile still saves. A missing key is no failure: the result is
  // 0 and the text "Error". A failed save gives -1 although the text is already set.
  return ModifyFile(path, [text](IniDocument& doc) {
           const IniSection* section = doc.FindSection(gige2::kSectionLogging);
           const IniKey* key = section ? section->FindKey(gige2::kKeyLogging) : nullptr;
           *text = key ? key->GetValue() : kLoggingMissing;
         }) == 0
             ? 0
             : -1;
}

int WriteToolSettings(int toolTips, int expertView, const std::string& path) {
  return ModifyFile(path, [&](IniDocument& doc) {
           IniSection* tool = nullptr;
           // This must be tested before the other branch adds Logging, because its presence
           // decides whether the tool's section is cleared.
           if (doc.FindSection(gige2::kSectionLogging)) {
             tool = doc.GetSection(kToolSettingsSection);
             tool->Clear();
           } else {
             // Once Logging has been added and saved, the next call takes the first branch. An
             // extra key in linkbenchParams thus survives this call and is removed by the next.
             doc.GetSection(gige2::kSectionLogging)->SetValue(gige2::kKeyLogging, kLoggingOff);
             tool = doc.GetSection(kToolSettingsSection);
           }
           tool->SetValue(kKeyToolTip, toolTips ? "1" : "0");
           tool->SetValue(kKeyExpertView, expertView ? "1" : "0");
         }) == 0
             ? 0
             : -1;
}

int WriteLoggingMask(const std::string& value, const std::string& path) {
  // The code is passed on unfolded, since OnGen2Logging treats -1 and -2 differently.
  return ModifyFile(path, [&](IniDocument& doc) {
    doc.GetSection(gige2::kSectionLogging)->GetKey(gige2::kKeyLogging)->SetValue(value);
  });
}

uint32_t ReadEthernetParams(const IniSection& section, TransferParametersGigE* record) {
  *record = TransferParametersGigE{};
  // A MAC low word with its top bit set passes as a negative number, so the lower limit is the
  // smallest 32-bit integer.
  constexpr int64_t kAnyWord = std::numeric_limits<int32_t>::min();
  // The heartbeat only has to be present and in range; its value is not put into the record.
  uint32_t heartbeat = 0, high = 0, low = 0;
  const std::string mac = gige2::kKeyMac;
  const struct {
    std::string key;
    int64_t min, max;
    uint32_t* target;
  } keys[] = {
      {gige2::kKeyFlags, 0, kMaxEthernetFlags, &record->flags},
      {gige2::kKeyHeartbeat, kAnyWord, std::numeric_limits<int32_t>::max(), &heartbeat},
      {mac + "_high", 0, 0xFFFF, &high},
      {mac + "_low", kAnyWord, std::numeric_limits<int32_t>::max(), &low},
      {gige2::kKeyPacketDelay, 0, kMaxPacketDelay, &record->packetDelay},
      {gige2::kKeyResendPercent, 0, kMaxResendPercent, &record->resendPercent},
  };
  for (const auto& k : keys) {
    // A failure leaves the record partly filled, so callers must not use it then; ReadSection
    // discards it.
    if (!Take(section, k.key, k.min, k.max, k.target)) return kIniKeyMissing;
    // High must come before low in the table, as this assignment replaces the whole MAC and the
    // next one adds to it: high 0x0011 and low 0x22334455 give 0x001122334455.
    if (k.target == &high) record->adapterMac = static_cast<uint64_t>(high) << 32;
    if (k.target == &low) record->adapterMac |= low;
  }
  // Only an absent key gets the default. A packet size that is present but bad fails below.
  if (!section.FindKey(gige2::kKeyPacketSize)) {
    record->packetSize = kDefaultPacketSize;
    return 0;
  }
  uint32_t size = 0;
  // Accepted are 0 and 576 to 8192; 575 is refused. The 0 stays in the record, and
  // ReadPacketSizeFromIni turns it into 1280.
  if (!Take(section, gige2::kKeyPacketSize, 0, kMaxPacketSize, &size) || (size != 0 && size < kMinPacketSize))
    return kIniKeyMissing;
  record->packetSize = size;
  return 0;
}

uint32_t ReadPacketDelayUnitsFromIni(uint64_t mac, uint32_t* delay) {
  // The division drops the remainder: 250 gives 2, and the largest stored delay, 20000, gives 200.
  return ReadSection(mac, kIniNotFound, [delay](const TransferParametersGigE& r) { *delay = r.packetDelay / 100; });
}

uint32_t ReadPacketDelayFromIni(uint64_t mac, uint32_t* delay) {
  return ReadSection(mac, kIniNotFound, [delay](const TransferParametersGigE& r) { *delay = r.packetDelay; });
}

uint32_t ReadPacketSizeFromIni(uint64_t mac, uint32_t* size) {
  return ReadSection(mac, kIniNotFound, [size](const TransferParametersGigE& r) {
    *size = r.packetSize ? r.packetSize : kDefaultPacketSize;
  });
}

uint32_t ReadParamFile(uint64_t mac, TransferParametersGigE* record) {
  // The record is copied unchanged, so a stored packet size of 0 reaches the caller as 0.
  return ReadSection(mac, kIniSectionIncomplete, [record](const TransferParametersGigE& r) { *record = r; });
}

uint32_t ReadCameraSyncFromIni(uint32_t* enabled) {
  LoadedFile file;
  if (uint32_t r = LoadForReading(&file)) return r;
  const IniSection* section = file.doc.FindSection(gige2::kSectionCamSync);
  if (!section) return kIniNotFound;
  // Unlike the ReadSection readers, this one tells a missing key from a missing section.
  const IniKey* key = section->FindKey(gige2::kKeyMultiCameraSync);
  if (!key) return kIniKeyMissing;
  *enabled = gige2::ParamValue(key->GetValue()) != 0 ? 1 : 0;
  return SaveBack(file);
}

uint32_t WriteCamSyncToIniFile(MessageBoxes& boxes, uintptr_t owner, int enabled) {
  gige2::ParamFileLock lock;
  std::string path;
  // Taking the lock first puts creation and write under one hold. A lock that is not held fails
  // without a message box.
  if (!lock.Held() || !EnsureSharedFile(boxes, owner, &path)) return kIniSaveFailed;
  // Only 1 switches the sync on; another non-zero value such as 2 stores "0".
  return gige2::WriteCameraSyncToIni(enabled == 1) == gige2::kParamOk ? 0 : kIniSaveFailed;
}

uint32_t WriteEthernetFlagsToIniFile(MessageBoxes& boxes, uintptr_t owner, uint32_t flags, uint64_t mac) {
  gige2::ParamFileLock lock;
  std::string path;
  if (!lock.Held() || !EnsureSharedFile(boxes, owner, &path)) return kIniSaveFailed;
  return gige2::WriteFlagsToIni(flags, mac) == gige2::kParamOk ? 0 : kIniSaveFailed;
}

int CreateParamFileIfMissing(std::string* path) {
  gige2::ParamFileLock lock;
  std::string folder, file;
  if (!lock.Held() || !ParamPaths(&folder, &file) || ParamPathsLinked(folder, file)) return -1;
  // Every user's applications write the file: folder and file are made for all.
  if (!os::DirectoryExists(folder.c_str())) (void)CreateSharedFolder(folder);
  // The creation results are ignored because the open below decides: kOpenExisting creates
  // nothing, so a file that could not be made fails there.
  if (!os::FileExists(file.c_str())) (void)CreateSharedFile(file);
  if (!OpenAndClose(file, os::kGenericRead | os::kGenericWrite, os::kOpenExisting)) return -1;
  *path = file;
  return 0;
}

int WriteEthernetParams(uint64_t mac, const TransferParametersGigE& record, const std::string& path) {
  gige2::ParamFileLock lock;
  // The path is the caller's, so its folder is cut out of it for the link check.
  std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  if (!lock.Held() || ParamPathsLinked(folder, path)) return -1;
  return gige2::Save2Ini(mac, record, path) == gige2::kParamOk ? 0 : -1;
}

}  // namespace linkbench
