// The camera list that every process of the library shares: the named
// memory "VX3_GIGE2_DLL". Processes of both widths may map it, so it is
// packed and built of fixed-width fields only; integers are little-endian.
//
// Numbers used below: the library camera number k is the camera's number in
// OLKTesselLib (1..32); the DLL number d is a process's row (1..8); a list
// number n is a 1-based position in the camera list; i is an interface
// camera number (0..31).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gige2 {

constexpr char kSharedCameraTableName[] = "VX3_GIGE2_DLL";
constexpr uint32_t kMaxCameras = 32;
constexpr uint32_t kMaxDllNumbers = 8;
constexpr uint32_t kAckSize = 256;     // DiscoveryAckRecord
constexpr uint32_t kRecordSize = 428;  // DiscoveryRecord

#pragma pack(push, 1)
struct SharedCameraTable {
  uint32_t attachCount;                              // processes that hold a DLL number
  uint8_t dllOpenCount[kMaxDllNumbers];              // cameras open per DLL number d at [d - 1]
  int32_t openCountAll;                              // cameras open in all processes
  uint32_t dllOwner[kMaxDllNumbers];                 // process id holding DLL number d; 0 = free
  uint8_t unused48[968];
  uint8_t acks[kMaxCameras][kAckSize];               // list number n at [n - 1]
  uint8_t records[kMaxCameras][kRecordSize];         // list number n at [n - 1]
  uint64_t identifiers[kMaxCameras];                 // camera identifier of list number n
  int32_t connectionOk[kMaxCameras];                 // 1 = connected, library camera k at [k - 1]
  uint8_t listCount;                                 // entries of the list in use
  int32_t discoveryRunning;                          // 1 while a process refreshes the list
  int32_t generation[kMaxCameras];                   // per library camera number
  int32_t connectionError[kMaxCameras];              // per library camera number
  int32_t listNumber[kMaxDllNumbers][kMaxCameras];   // [d - 1][i], 0 = none
  int32_t openFlag[kMaxDllNumbers][kMaxCameras];     // [d - 1][i], 1 = open
  int32_t inUse[kMaxCameras];                        // per library camera number
  int32_t camSync;                                   // multi-camera sync switch of the parameter file
  uint8_t unused25729[20];
};
#pragma pack(pop)

static_assert(sizeof(SharedCameraTable) == 25749);
static_assert(offsetof(SharedCameraTable, attachCount) == 0);
static_assert(offsetof(SharedCameraTable, dllOpenCount) == 4);
static_assert(offsetof(SharedCameraTable, openCountAll) == 12);
static_assert(offsetof(SharedCameraTable, dllOwner) == 16);
static_assert(offsetof(SharedCameraTable, acks) == 1016);
static_assert(offsetof(SharedCameraTable, records) == 9208);
static_assert(offsetof(SharedCameraTable, identifiers) == 22904);
static_assert(offsetof(SharedCameraTable, connectionOk) == 23160);
static_assert(offsetof(SharedCameraTable, listCount) == 23288);
static_assert(offsetof(SharedCameraTable, discoveryRunning) == 23289);
static_assert(offsetof(SharedCameraTable, generation) == 23293);
static_assert(offsetof(SharedCameraTable, connectionError) == 23421);
static_assert(offsetof(SharedCameraTable, listNumber) == 23549);
static_assert(offsetof(SharedCameraTable, openFlag) == 24573);
static_assert(offsetof(SharedCameraTable, inUse) == 25597);
static_assert(offsetof(SharedCameraTable, camSync) == 25725);
static_assert(offsetof(SharedCameraTable, unused25729) == 25729);

// Fields of a DiscoveryAckRecord (the GVCP discovery acknowledge as
// OLKTesselLib's discovery stores it) that this library reads.
constexpr size_t kAckMacHigh = 18;           // 2 bytes
constexpr size_t kAckMacLow = 20;            // 4 bytes
constexpr size_t kAckAvailable = 36;         // u32, written by discovery
constexpr size_t kAckCurrentIp = 44;         // 4 bytes, network order
constexpr size_t kAckCameraType = 48;        // u32
constexpr size_t kAckSerialNumber = 72;      // u32
constexpr size_t kAckModel = 112;            // 32 characters
constexpr size_t kAckDeviceVersion = 144;    // 32 characters
constexpr size_t kAckManufacturerInfo = 176; // 48 characters
// Fields of a DiscoveryRecord.
constexpr size_t kRecAdapterIp = 100;        // network order
constexpr size_t kRecAdapterMask = 104;      // network order
constexpr size_t kRecAdapterMac = 108;       // u64, first octet lowest
constexpr size_t kRecAdapterName = 132;      // 260 characters
constexpr size_t kRecAccessStatus = 424;     // byte

// DISCOVERY_OLK, the result block of GEVDiscovery_OLK: a count byte, the
// camera records from offset 4 and the acknowledges from offset 13700.
constexpr size_t kDiscoveryBlockSize = 21892;
constexpr size_t kDiscoveryRecordsOffset = 4;
constexpr size_t kDiscoveryAcksOffset = 13700;
static_assert(kDiscoveryRecordsOffset + kMaxCameras * kRecordSize == kDiscoveryAcksOffset);
static_assert(kDiscoveryAcksOffset + kMaxCameras * kAckSize == kDiscoveryBlockSize);

// Device versions of the cameras this library opens, and the model with its
// own heartbeat rule.
constexpr char kDeviceVersionUsb2[] = "GigE Gen2 / USB 2.0";
constexpr char kDeviceVersionUsb3[] = "GigE Gen2 / USB 3.0";
constexpr char kRavenInfo[] = "olk.raven CS";

}  // namespace gige2
