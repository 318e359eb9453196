// OLKTesselLib: the GigE Vision protocol library. Exported API and the
// records that cross the library boundary.
//
// Cameras are numbered 1..32 in every per-camera export; any other number,
// and a closed slot, give GEV_ERR_NOT_OPEN. Results are 16-bit codes widened
// to 32 bits: 0, a GigE Vision status taken from the camera's acknowledge
// (0x8001..0x8FFF, passed through unchanged), or the library's own codes
// below. Addresses marked "net" are in network byte order; every other
// number is in host order.
//
// A slot belongs to the process that opened it: the exports that use its
// socket, memory or locks (register and memory access, memory size, pixel
// pointer, open and close) answer another process as for a closed slot, or,
// for close, leave the slot to its owner.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gev {

// Library result codes.
constexpr uint32_t GEV_OK = 0;
constexpr uint32_t GEV_STATUS_INVALID_PARAMETER = 0x8002;  // null pointer or count out of range
constexpr uint32_t GEV_STATUS_ACCESS_DENIED = 0x8006;      // also: connection failed (status 2)
constexpr uint32_t GEV_ERR_NOT_OPEN = 0xC001;
constexpr uint32_t GEV_ERR_ALREADY_OPEN = 0xC002;
constexpr uint32_t GEV_ERR_SOCKET = 0xC003;
constexpr uint32_t GEV_ERR_SEND = 0xC004;
constexpr uint32_t GEV_ERR_RECEIVE = 0xC005;
constexpr uint32_t GEV_ERR_MEMORY = 0xC007;
constexpr uint32_t GEV_ERR_TIMEOUT = 0xC008;
constexpr uint32_t GEV_ERR_WAIT = 0xC009;
constexpr uint32_t GEV_ERR_WRONG_ANSWER = 0xC00A;
constexpr uint32_t GEV_ERR_THREAD = 0xC00B;
constexpr uint32_t GEV_ERR_NOT_SUPPORTED = 0xC020;  // by the camera or the slot
constexpr uint32_t GEV_ERR_DEVICE_OPENED = 0xC02B;  // open: the CCP read failed

// GEVGetIndexByIP: no record holds the address.
constexpr uint32_t GEV_NO_INDEX = 0xFFFFFFFFu;

// Log sink of one camera: camera number 1..32 and one line without line end,
// starting with its level tag ("[INFO] - ", "[WARNING] - ", "[ERROR] - ").
// Called on whatever thread writes the line, only in the opening process.
using LogCallback = void (*)(uint64_t camera, const char* text);

// Second argument of GEVInit and GEVInit_OLK, filled by the caller.
struct ConnectionRecord {
  uint32_t IP_Ovrix;       // camera address (net)
  uint16_t DataPort;       // local stream port
  uint16_t ControlPort;    // local control port, 0 = any; GEVInit_OLK writes the chosen one back
  uint32_t AdapterIP;      // host adapter address (net); the control socket binds to it
  uint32_t AdapterMask;    // adapter subnet mask (net); not stored
  char AdapterName[260];   // adapter name, zero-terminated
};
static_assert(sizeof(ConnectionRecord) == 276);
static_assert(offsetof(ConnectionRecord, DataPort) == 4);
static_assert(offsetof(ConnectionRecord, ControlPort) == 6);
static_assert(offsetof(ConnectionRecord, AdapterIP) == 8);
static_assert(offsetof(ConnectionRecord, AdapterMask) == 12);
static_assert(offsetof(ConnectionRecord, AdapterName) == 16);

// Control- and stream-channel settings of a camera.
struct ChannelParameters {
  uint32_t ccHeartbeat;     // heartbeat period, ms
  uint32_t ccTimeout;       // command wait per attempt, ms
  uint8_t ccRetry;          // attempts per command
  uint32_t scTimeoutTrans;  // stream receive wait, ms
  uint16_t scPckResend;     // most packets asked for again per block
  uint32_t scTimeoutImg;    // wait for a ring slot or an image, ms
};
static_assert(sizeof(ChannelParameters) == 24);
static_assert(offsetof(ChannelParameters, ccRetry) == 8);
static_assert(offsetof(ChannelParameters, scTimeoutTrans) == 12);
static_assert(offsetof(ChannelParameters, scPckResend) == 16);
static_assert(offsetof(ChannelParameters, scTimeoutImg) == 20);

}  // namespace gev

#if defined(OLKTESSEL_BUILDING)
#define OLKTESSEL_API extern "C" __attribute__((visibility("default")))
#else
#define OLKTESSEL_API extern "C"
#endif

// ------------------------------------------------------------ slots (open, close)
// accessMode as written to the camera's CCP register: 0 none (monitor),
// 1 exclusive, 2 control. saveXml: keep a copy of the camera's description.
OLKTESSEL_API uint32_t GEVInit(uint8_t camera, gev::ConnectionRecord* connection,
                               gev::LogCallback log, uint8_t saveXml, uint8_t accessMode);
OLKTESSEL_API uint32_t GEVInit_OLK(uint8_t camera, gev::ConnectionRecord* connection,
                                   gev::LogCallback log, uint8_t saveXml, uint8_t accessMode);
OLKTESSEL_API uint32_t GEVClose(uint8_t camera);
OLKTESSEL_API uint32_t GEVClose_OLK(uint8_t camera);
// 0 when the slot is open, else GEV_ERR_NOT_OPEN.
OLKTESSEL_API uint32_t debug_info(uint8_t camera);
// Index 0..31 of the first record holding camera address ip (net), open or
// not, also written to *index; GEV_NO_INDEX when none. Camera = index + 1.
OLKTESSEL_API uint32_t GEVGetIndexByIP(uint8_t* index, uint32_t ip);

// ------------------------------------------------------------ record values
OLKTESSEL_API uint32_t GEVGetMemorySize(uint8_t camera, uint32_t* bytes);
// Resizes the camera's image memory (growth zero-filled); on failure the old
// memory stays as it was and GEV_ERR_MEMORY is returned.
OLKTESSEL_API uint32_t GEVSetMemorySize(uint8_t camera, uint32_t bytes);
// Image memory plus offset (not bound-checked).
OLKTESSEL_API uint32_t GEVGetPixelPtr(uint8_t camera, uint32_t offset, void** pointer);
// Length of one camera timestamp tick in ns (0 when the camera gives no tick frequency).
OLKTESSEL_API uint32_t GEVGetTimeOneTick(uint8_t camera, double* nsPerTick);

// ------------------------------------------------------------ control channel
// count registers at start, start+4, ...: 1..135.
OLKTESSEL_API uint32_t GEVReadRegister(uint8_t camera, uint32_t start, uint8_t count, uint32_t* values);
// On a slot opened without control access: GEV_ERR_NOT_SUPPORTED, nothing sent.
OLKTESSEL_API uint32_t GEVWriteRegister(uint8_t camera, uint32_t start, uint8_t count,
                                        const uint32_t* values);
// One READMEM of 1..536 bytes; the request is widened to 4-byte bounds and
// exactly the bytes asked for are copied.
OLKTESSEL_API uint32_t GEVReadMemory(uint8_t camera, uint32_t address, uint32_t count, void* buffer);
// One WRITEMEM of 1..540 bytes (zero-padded to 4-byte bounds). Without
// control access: GEV_ERR_NOT_SUPPORTED, nothing sent.
OLKTESSEL_API uint32_t GEVWriteMemory(uint8_t camera, uint32_t address, uint32_t count, const void* data);
// One ACTION command; delaySeconds 0 = at once, else scheduled that many
// seconds from now (wall-clock time).
OLKTESSEL_API uint32_t GEVSetActionCommand(uint8_t camera, uint32_t deviceKey, uint32_t groupKey,
                                           uint32_t groupMask, uint32_t delaySeconds);
OLKTESSEL_API uint32_t GEVGetChannelParameter(uint8_t camera, gev::ChannelParameters* parameters);
// Stores the values; a heartbeat period above the camera's heartbeat timeout
// is brought below it (reads the camera's timeout register).
OLKTESSEL_API uint32_t GEVSetChannelParameter(uint8_t camera, const gev::ChannelParameters* parameters);
OLKTESSEL_API uint32_t GEVGetReadWriteParameter(uint8_t camera, uint32_t* timeoutMs, uint8_t* attempts);
OLKTESSEL_API uint32_t GEVSetReadWriteParameter(uint8_t camera, uint32_t timeoutMs, uint8_t attempts);
// Detailed-log flags: bit 0 extra information lines, bits 1 and 2 stream traces.
OLKTESSEL_API uint32_t GEVGetDetailedLog(uint8_t camera, uint8_t* flags);
OLKTESSEL_API uint32_t GEVSetDetailedLog(uint8_t camera, uint8_t flags);
