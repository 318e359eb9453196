// The shared parameter file "VX3_GigE_param.ini" in the subfolder "olk" of
// the common application-data folder: the adapter sections with the stream
// settings, the multi-camera sync switch, the log mask and the Gen1 switch.
//
// Every function that reads or rewrites the file holds one named mutex from
// its load to its save, so that concurrent updates of several processes (and
// threads) follow one another and none is lost. Programs that edit the file
// with their own code take the same lock (ParamFileLock).
#pragma once

#include <cstdint>
#include <string>

#include "common/ini_document.h"
#include "common/transfer_parameters.h"
#include "os/kernel.h"

namespace gige2 {

// Result codes of the file functions.
constexpr uint32_t kParamOk = 0;
constexpr uint32_t kParamFolderUnknown = 0xA0000004;  // also: WriteFlagsToIni cannot open the file
constexpr uint32_t kParamNotFound = 0xA0000002;       // file missing or locked, section or key missing
constexpr uint32_t kParamKeyMissing = 0xA0320002;     // MultiCameraSync or an adapter key missing
constexpr uint32_t kParamSaveFailed = 0xA0004004;     // saving after a read; WriteCameraSyncToIni
constexpr uint32_t kParamFlagsSaveFailed = 0xA000001A;  // WriteFlagsToIni could not save
constexpr uint32_t kParamDefaultFailed = 0xFFFFFFFF;    // Save2Ini

inline constexpr char kParamFileName[] = "VX3_GigE_param.ini";
inline constexpr char kKeyHeartbeat[] = "EthernetHeartbeatTimoutMs";
inline constexpr char kKeyPacketDelay[] = "EthernetPacketDelay";
inline constexpr char kKeyResendPercent[] = "EthernetResendPercent";
inline constexpr char kKeyFlags[] = "EthernetFlags";
inline constexpr char kKeyMac[] = "EthernetMAC";  // with "%s_low" and "%s_high"
inline constexpr char kKeyPacketSize[] = "EthernetPacketSize";
inline constexpr char kSectionCamSync[] = "CamSync";
inline constexpr char kKeyMultiCameraSync[] = "MultiCameraSync";
inline constexpr char kSectionLogging[] = "Logging";
inline constexpr char kKeyLogging[] = "LOGGING";
inline constexpr char kSectionGigeControl[] = "GIGECONTROL";
inline constexpr char kKeyLoadGige1[] = "LOADGIGE1";

// The camera kinds that the Gen2 library opens (device version texts).
enum class Gen2Kind { Usb2,   // "GigE Gen2 / USB 2.0"
                      Usb3 };  // "GigE Gen2 / USB 3.0"

// Adapter section names of a MAC value M (first octet in the lowest byte):
// the first form lists the octets from M >> 40 down, the second from the
// lowest byte up; both "0x%x-%x-%x-%x-%x-%x".
std::string AdapterSectionName(uint64_t mac);
std::string AdapterSectionNameSecond(uint64_t mac);

// Full path of the file; false when the common application-data folder is
// unknown. Creates nothing.
bool ParamFilePath(std::string* path);

// Values are signed decimal: blanks skipped, optional sign, digits up to the
// first other character; no digits give 0.
int32_t ParamValue(const std::string& text);

// Reads the keys of an adapter section. The record is zeroed first; the
// pixel format and camera address stay 0. A missing EthernetPacketSize gives
// 1280 for a USB 3.0 camera, else 1460; any other key missing gives
// kParamKeyMissing.
uint32_t ReadEthernetSection(const IniSection& section, Gen2Kind kind,
                             TransferParametersGigE* record);

// Adapter-section readers: find the section (first form, then second),
// read it, hand out the one value and save the file back in the document's
// form. kParamFolderUnknown, kParamNotFound (file, section or a key
// missing), kParamSaveFailed, or kParamOk.
uint32_t ReadPacketDelayFromIni(uint64_t mac, uint32_t* packetDelay);
uint32_t ReadPacketSizeFromIni(uint64_t mac, Gen2Kind kind, uint32_t* packetSize);
uint32_t ReadFlagsFromIni(uint64_t mac, uint32_t* flags);
// The heartbeat time-out, taken as unsigned and limited to 3000..65535.
uint32_t ReadHeartbeatFromIni(uint64_t mac, uint16_t* heartbeatMs);

// Multi-camera sync switch: *on is true when MultiCameraSync reads as
// non-zero; false whenever the result is not kParamOk. The file is saved
// back after a successful read.
uint32_t ReadCameraSyncFromIni(bool* on);
uint32_t WriteCameraSyncToIni(bool on);

// Stores flags (unsigned decimal) as EthernetFlags of the adapter section
// (first form, else second form; created under the second form when neither
// exists). kParamFolderUnknown when the file cannot be opened, else
// kParamFlagsSaveFailed or kParamOk.
uint32_t WriteFlagsToIni(uint32_t flags, uint64_t mac);

// Sets (syncOn) or clears bit 4 of the adapter's EthernetFlags, the flags
// taken as 0 when they cannot be read, in one locked update. Result of the
// write.
uint32_t KeepFlagsInStep(uint64_t mac, bool syncOn);

// The default entry that a camera open writes for an adapter without one.
TransferParametersGigE DefaultEntry(uint64_t mac, uint32_t cameraAddress, Gen2Kind kind);

// Makes sure the file exists (folder "olk" and an empty file created when
// missing) and can be opened exclusively; false on any failure.
bool GetIniFilePath(std::string* path);

// Writes the default entry (the adapter section under the first form, its
// keys replaced; the section Logging with LOGGING=0x00000000 when the file
// has none). kParamOk or kParamDefaultFailed.
uint32_t Save2Ini(uint64_t mac, const TransferParametersGigE& entry, const std::string& path);

// The dispatcher's Gen1 switch: false when LOADGIGE1 in GIGECONTROL begins
// with '0'; true otherwise, also without file, section or key.
bool ReadLoadGige1FromIni();

// The raw text of the file at path, read under the lock with shared reading
// (the log library searches it for its keys).
enum class ParamTextRead { Ok, OpenFailed, ReadFailed };
ParamTextRead ReadParamFileText(const std::string& path, std::string* text);

// Holds the parameter file's cross-process lock while it lives.
class ParamFileLock {
 public:
  explicit ParamFileLock(uint32_t timeoutMs = 10000);
  ~ParamFileLock();
  ParamFileLock(const ParamFileLock&) = delete;
  ParamFileLock& operator=(const ParamFileLock&) = delete;
  bool Held() const { return held_; }

 private:
  os::UniqueHandle mutex_;
  bool held_ = false;
};

}  // namespace gige2
