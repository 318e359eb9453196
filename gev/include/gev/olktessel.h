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
constexpr uint32_t GEV_ERR_NO_FEATURE = 0xC01D;     // no feature of that name
constexpr uint32_t GEV_ERR_FORMULA = 0xC01E;        // a formula failed (logged)
constexpr uint32_t GEV_ERR_NO_ENTRY = 0xC01F;       // no such text or enumeration entry
constexpr uint32_t GEV_ERR_NOT_SUPPORTED = 0xC020;  // by the camera or the slot
constexpr uint32_t GEV_ERR_FEATURE_LIST = 0xC02A;   // no feature list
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

// One entry of a camera's feature list (GEVGetFeatureList): the display
// tree of its description, flat, in document order. The list belongs to the
// library and lives until the camera's description is loaded again or the
// camera is closed.
struct FeatureListEntry {
  const FeatureListEntry* next;  // null after the last entry
  uint32_t index;                // 1-based position
  const char* name;
  uint8_t kind;   // 0 category, 1 feature
  uint8_t level;  // 0 for what "Root" lists, one more per category below
};
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(FeatureListEntry) == 32);
static_assert(offsetof(FeatureListEntry, index) == 8);
static_assert(offsetof(FeatureListEntry, name) == 16);
static_assert(offsetof(FeatureListEntry, kind) == 24);
static_assert(offsetof(FeatureListEntry, level) == 25);
#else
static_assert(sizeof(FeatureListEntry) == 16);
static_assert(offsetof(FeatureListEntry, index) == 4);
static_assert(offsetof(FeatureListEntry, name) == 8);
static_assert(offsetof(FeatureListEntry, kind) == 12);
static_assert(offsetof(FeatureListEntry, level) == 13);
#endif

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

// ------------------------------------------------------------ description
// Loads the camera's GenICam description from a file (path) and builds its
// feature tree. Stand-in of the full loader: takes a description already in
// the transformed form (flat named elements, enumeration entries referenced
// by pEnumEntry, a Category "Root"); no path gives GEV_ERR_NOT_SUPPORTED.
OLKTESSEL_API uint32_t GEVSetXmlFile(uint8_t camera, const char* path);

// ------------------------------------------------------------ feature tree
// The camera's feature list and its deepest level; GEV_ERR_FEATURE_LIST
// when it has none. Only the camera number is checked.
OLKTESSEL_API uint32_t GEVGetFeatureList(uint8_t camera, const gev::FeatureListEntry** head, uint8_t* deepestLevel);
// Browsing the list as a tree of up to four levels. Indices are 1-based; an
// index of 0, or one beyond the entries present, gives
// GEV_STATUS_INVALID_PARAMETER, and so do a null buffer or a length of 0.
// Names are clipped to length characters and terminated: the buffer holds
// length + 1 bytes. Counts above 255 are given as 255.
OLKTESSEL_API uint32_t get_root_count(uint8_t camera, uint8_t* count);
OLKTESSEL_API uint32_t get_root_name(uint8_t camera, uint8_t root, char* buffer, uint32_t length);
OLKTESSEL_API uint32_t get_feature_count(uint8_t camera, uint8_t root, uint8_t* count);
OLKTESSEL_API uint32_t get_feature_name(uint8_t camera, uint8_t root, uint8_t feature, char* buffer, uint32_t length);
OLKTESSEL_API uint32_t get_sub_feature_count(uint8_t camera, uint8_t root, uint8_t feature, uint8_t* count);
OLKTESSEL_API uint32_t get_sub_feature_name(uint8_t camera, uint8_t root, uint8_t feature, uint8_t sub, char* buffer,
                                            uint32_t length);
OLKTESSEL_API uint32_t get_subsub_feature_count(uint8_t camera, uint8_t root, uint8_t feature, uint8_t sub,
                                                uint8_t* count);
OLKTESSEL_API uint32_t get_subsub_feature_name(uint8_t camera, uint8_t root, uint8_t feature, uint8_t sub,
                                               uint8_t subsub, char* buffer, uint32_t length);

// ------------------------------------------------------------ feature access
// Features by name (exact, case-sensitive): GEV_ERR_NO_FEATURE for a name
// that names none (also when the description's references lead back to
// themselves), GEV_ERR_FORMULA when a formula fails (logged), a camera
// status or library code when a register access fails. A write to a
// read-only feature sends nothing and gives GEV_STATUS_ACCESS_DENIED; a
// write on a slot without control access gives GEV_ERR_NOT_SUPPORTED.
// Outputs are written only on success.
OLKTESSEL_API uint32_t GEVGetFeatureInteger(uint8_t camera, const char* name, int64_t* value);
OLKTESSEL_API uint32_t GEVSetFeatureInteger(uint8_t camera, const char* name, int64_t value);
OLKTESSEL_API uint32_t GEVGetFeatureFloat(uint8_t camera, const char* name, double* value);
OLKTESSEL_API uint32_t GEVSetFeatureFloat(uint8_t camera, const char* name, double value);
OLKTESSEL_API uint32_t GEVGetFeatureBoolean(uint8_t camera, const char* name, uint32_t* value);
OLKTESSEL_API uint32_t GEVSetFeatureBoolean(uint8_t camera, const char* name, uint32_t value);
// The command register's state; the set writes the value given.
OLKTESSEL_API uint32_t GEVGetFeatureCommand(uint8_t camera, const char* name, uint32_t* value);
OLKTESSEL_API uint32_t GEVSetFeatureCommand(uint8_t camera, const char* name, uint32_t value);
// Text of the current entry (display name, else symbolic name, else node
// name), clipped to length characters and terminated (length + 1 bytes);
// empty when no entry has the value. The set writes the value of the entry
// of that text; GEV_ERR_NO_ENTRY, nothing written, when there is none.
OLKTESSEL_API uint32_t GEVGetFeatureEnumeration(uint8_t camera, const char* name, char* buffer, uint32_t length);
OLKTESSEL_API uint32_t GEVSetFeatureEnumeration(uint8_t camera, const char* name, const char* text);
// A string register's bytes as the camera holds them (its length; no
// terminator added), or a string value with its terminator: the caller sizes
// the buffer for the feature. The set writes the text with its terminator in
// whole words; a text longer than the register gives
// GEV_STATUS_INVALID_PARAMETER.
OLKTESSEL_API uint32_t GEVGetFeatureString(uint8_t camera, const char* name, char* buffer);
OLKTESSEL_API uint32_t GEVSetFeatureString(uint8_t camera, const char* name, const char* text);
// length bytes of a register block; a write beyond the register's length
// gives GEV_STATUS_INVALID_PARAMETER.
OLKTESSEL_API uint32_t GEVGetFeatureRegister(uint8_t camera, const char* name, uint32_t length, void* buffer);
OLKTESSEL_API uint32_t GEVSetFeatureRegister(uint8_t camera, const char* name, uint32_t length, const void* data);
