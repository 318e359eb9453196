// The tool's access to the shared parameter file "VX3_GigE_param.ini": the
// readers of an adapter section (packet delay, packet size, the whole section
// as a transfer-parameter record), of the multi-camera sync switch, and the
// writers of the switch, of the transfer flags and of a whole section.
//
// Sections are named after the adapter MAC in the first form of
// gige2::AdapterSectionName; only the flags writer also takes the second
// form. Every operation is one whole load-modify-save of the file under the
// parameter file's lock (gige2::ParamFileLock); the readers save the file
// back too, so a read rewrites it in the document's form. Nothing is kept
// between calls.
//
// Nothing read from the file is trusted: a value outside what the tool and
// the libraries write counts as missing, and the file and its folder are
// never reached through a link.
//
// Only the sync and flags writers show message boxes (through the given
// MessageBoxes, owned by the window owner); every other failure is its code.
#pragma once

#include <cstdint>
#include <string>

#include "common/ini_document.h"
#include "common/transfer_parameters.h"
#include "core/ports.h"

namespace linkbench {

constexpr uint32_t kIniSectionIncomplete = 0xA0000001;  // ReadParamFile: section or a key missing
constexpr uint32_t kIniNotFound = 0xA0000002;           // file missing, held open or a link; section missing
constexpr uint32_t kIniKeyMissing = 0xA0320002;         // a required key missing or out of range
constexpr uint32_t kIniSaveFailed = 0xA0004004;         // save after a read; the writers' file failures
constexpr uint32_t kDefaultPacketSize = 1280;

// The limits of the values read (file units).
constexpr int32_t kMaxPacketDelay = 20000;  // 200 list units
constexpr int32_t kMinPacketSize = 576;
constexpr int32_t kMaxPacketSize = 8192;
constexpr int32_t kMaxResendPercent = 100;
constexpr int32_t kMaxEthernetFlags = 0x3F;  // bits 0-5

// The keys of a loaded section into the record (zeroed first; pixel format
// and camera address stay 0), in the order flags, heartbeat time-out (only
// present), MAC high and low, packet delay, resend percent, packet size. A
// key missing or out of range: kIniKeyMissing, reading stops there. A missing
// packet size alone gives 1280.
uint32_t ReadEthernetParams(const gige2::IniSection& section, gige2::TransferParametersGigE* record);

// The stored packet delay divided by 100 (the list's unit), and unchanged.
uint32_t ReadPacketDelayUnitsFromIni(uint64_t mac, uint32_t* delay);
uint32_t ReadPacketDelayFromIni(uint64_t mac, uint32_t* delay);
// The stored packet size, 1280 for a stored 0.
uint32_t ReadPacketSizeFromIni(uint64_t mac, uint32_t* size);
// The whole section (kIniSectionIncomplete where the others answer
// kIniNotFound for the section).
uint32_t ReadParamFile(uint64_t mac, gige2::TransferParametersGigE* record);
// 1 when MultiCameraSync is a non-zero number, else 0.
uint32_t ReadCameraSyncFromIni(uint32_t* enabled);

// Stores "1" (enabled is 1) or "0" as MultiCameraSync of section CamSync,
// making the folder and the file (for every user) when missing.
uint32_t WriteCamSyncToIniFile(MessageBoxes& boxes, uintptr_t owner, int enabled);
// Stores flags as EthernetFlags of the adapter's section: the first form, the
// second form when only that exists, else a new section of the second form.
uint32_t WriteEthernetFlagsToIniFile(MessageBoxes& boxes, uintptr_t owner, uint32_t flags, uint64_t mac);

// The tool's own settings and the Gen2 library's logging switch.
inline constexpr char kToolSettingsSection[] = "linkbenchParams";
inline constexpr char kKeyToolTip[] = "ToolTip";
inline constexpr char kKeyExpertView[] = "ExpertView";
inline constexpr char kLoggingAll[] = "0xFFFFFFFF";
inline constexpr char kLoggingOff[] = "0x00000000";
inline constexpr char kLoggingMissing[] = "Error";

// The decimal value of the key of section linkbenchParams (leading digits;
// none give 0): 0, kIniNotFound (no file, no section), kIniKeyMissing (no
// key) or kIniSaveFailed (read, but the file could not be written back).
uint32_t ReadToolSetting(const std::string& key, int32_t* value);
// LOGGING of section Logging ("Error" when missing) from the file at path,
// which is saved back: 0, or -1 when it cannot be read or written.
int ReadLoggingMask(const std::string& path, std::string* text);
// ToolTip and ExpertView ("1" or "0") into the file at path. With a section
// Logging present, linkbenchParams keeps no other keys; without one, Logging
// is added with LOGGING=0x00000000 and linkbenchParams keeps its keys. 0 or -1.
int WriteToolSettings(int toolTips, int expertView, const std::string& path);
// LOGGING of section Logging (made when missing) into the file at path:
// 0, -1 when it cannot be read, -2 when it cannot be saved.
int WriteLoggingMask(const std::string& value, const std::string& path);

// The folder "olk" of the common application-data folder with its trailing
// separator, made for every user when missing: true, or false after the
// message box.
bool EnsureSharedFolder(MessageBoxes& boxes, uintptr_t owner, std::string* folder);
// The file of that name in that folder, made (for every user) when missing,
// opened for reading and writing and closed: true and its path, or false
// after the message box (caption fileCaption when the file failed).
bool EnsureSharedFileInFolder(MessageBoxes& boxes, uintptr_t owner, const std::string& name,
                              const char* fileCaption, std::string* path);

// Makes the folder and the file when missing (for every user) and checks that
// the file opens for reading and writing: 0 and its path, or -1.
int CreateParamFileIfMissing(std::string* path);
// Writes the adapter's whole section into the file at path: its keys
// replaced when the file has a section Logging, else Logging with
// LOGGING=0x00000000 added and the section's other keys kept. The MAC keys
// are those of mac, the section's own. 0 or -1.
int WriteEthernetParams(uint64_t mac, const gige2::TransferParametersGigE& record, const std::string& path);

}  // namespace linkbench
