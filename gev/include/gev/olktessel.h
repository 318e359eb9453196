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
constexpr uint32_t GEV_STATUS_INVALID_ADDRESS = 0x8003;    // a feature's address cannot be resolved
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
constexpr uint32_t GEV_ERR_MULTICAST = 0xC00C;        // the multicast group cannot be joined
constexpr uint32_t GEV_ERR_DRIVER_NOT_OPEN = 0xC00D;  // filter driver not open, or its open failed
constexpr uint32_t GEV_ERR_INCOMPLETE = 0xC010;       // an image arrived incomplete
constexpr uint32_t GEV_ERR_DRIVER_REQUEST = 0xC011;   // a filter-driver request failed
constexpr uint32_t GEV_ERR_FILE_READ = 0xC012;        // a description file cannot be read
constexpr uint32_t GEV_ERR_FILE_OPEN = 0xC013;        // a description file cannot be opened
constexpr uint32_t GEV_ERR_NO_AUTO_GAIN = 0xC016;     // no "AutoGainControl" feature
constexpr uint32_t GEV_ERR_NO_AUTO_EXPOSURE = 0xC017; // no "AutoExposureControl" feature
constexpr uint32_t GEV_ERR_ADAPTERS = 0xC018;         // the host's adapter list cannot be read
constexpr uint32_t GEV_ERR_DRIVER_HANDLE = 0xC019;    // the filter driver refused the stream handle
constexpr uint32_t GEV_ERR_SERIAL_SEND = 0xC01B;      // the serial port did not become ready
constexpr uint32_t GEV_ERR_SERIAL_RECEIVE = 0xC01C;   // reading from the serial port failed
constexpr uint32_t GEV_ERR_NO_FEATURE = 0xC01D;       // no feature of that name
constexpr uint32_t GEV_ERR_FORMULA = 0xC01E;          // a formula failed (logged)
constexpr uint32_t GEV_ERR_NO_ENTRY = 0xC01F;         // no such text or enumeration entry
constexpr uint32_t GEV_ERR_NOT_SUPPORTED = 0xC020;    // by the camera or the slot
constexpr uint32_t GEV_ERR_DESCRIPTION_URL = 0xC021;  // the description's location cannot be read or parsed
constexpr uint32_t GEV_ERR_DESCRIPTION_READ = 0xC022; // reading the description from camera memory failed
constexpr uint32_t GEV_ERR_DESCRIPTION_EMPTY = 0xC023;
constexpr uint32_t GEV_ERR_UNZIP = 0xC024;            // the zipped description cannot be unpacked
constexpr uint32_t GEV_ERR_NO_ROOT = 0xC025;          // the description has no root element
constexpr uint32_t GEV_ERR_PARSE = 0xC026;            // the description cannot be parsed
constexpr uint32_t GEV_ERR_GEOMETRY = 0xC027;         // image geometry differs, or the request was malformed
constexpr uint32_t GEV_ERR_SCHEMA = 0xC028;           // the description fails schema validation
constexpr uint32_t GEV_ERR_STYLE_SHEET = 0xC029;      // a preprocessing style sheet cannot be loaded
constexpr uint32_t GEV_ERR_FEATURE_LIST = 0xC02A;     // no feature list
constexpr uint32_t GEV_ERR_DEVICE_OPENED = 0xC02B;    // open: the CCP read failed
constexpr uint32_t GEV_ERR_TEST_PACKET = 0xC02C;      // test packet missing or its pattern wrong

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
// ------------------------------------------------------------ discovery

constexpr int kMaxDiscovered = 32;

// A GVCP DISCOVERY acknowledge exactly as received: the fields marked "wire"
// are big-endian. GEVDiscovery_OLK writes the fields marked "native" into
// reserved bytes of the payload, in host order ("net" ones in network order).
struct DiscoveryAckRecord {
  uint16_t status;            // wire
  uint16_t answer;            // wire, 0x0003
  uint16_t length;            // wire
  uint16_t ackId;             // wire
  uint16_t versionMajor;      // wire
  uint16_t versionMinor;      // wire
  uint32_t deviceMode;        // wire
  uint16_t adapterNumber;     // native: position in the system's adapter list, from 0
  uint16_t macHigh;           // wire: MAC bytes 0-1
  uint32_t macLow;            // wire: MAC bytes 2-5
  uint32_t ipConfigOptions;   // wire
  uint32_t ipConfigCurrent;   // wire
  uint32_t subnetFlag;        // native: 1 when the camera lies in the adapter's subnet
  uint32_t availableFlag;     // native: 1 when the camera was reachable and free
  uint32_t adapterIp;         // net
  uint32_t currentIp;         // wire
  uint8_t reserved48[8];      // the maker's cameras: camera type at 48 (little-endian)
  uint32_t adapterMask;       // net
  uint32_t currentMask;       // wire
  uint8_t reserved64[12];     // the maker's cameras: serial number at 72 (little-endian)
  uint32_t gateway;           // wire
  char manufacturer[32];      // texts: zero-terminated only when shorter than the field
  char model[32];
  char deviceVersion[32];
  char manufacturerInfo[48];
  char serialNumber[16];
  char userName[16];
};
static_assert(sizeof(DiscoveryAckRecord) == 256);
static_assert(offsetof(DiscoveryAckRecord, adapterNumber) == 16);
static_assert(offsetof(DiscoveryAckRecord, macHigh) == 18);
static_assert(offsetof(DiscoveryAckRecord, subnetFlag) == 32);
static_assert(offsetof(DiscoveryAckRecord, availableFlag) == 36);
static_assert(offsetof(DiscoveryAckRecord, adapterIp) == 40);
static_assert(offsetof(DiscoveryAckRecord, currentIp) == 44);
static_assert(offsetof(DiscoveryAckRecord, adapterMask) == 56);
static_assert(offsetof(DiscoveryAckRecord, currentMask) == 60);
static_assert(offsetof(DiscoveryAckRecord, gateway) == 76);
static_assert(offsetof(DiscoveryAckRecord, manufacturer) == 80);
static_assert(offsetof(DiscoveryAckRecord, model) == 112);
static_assert(offsetof(DiscoveryAckRecord, deviceVersion) == 144);
static_assert(offsetof(DiscoveryAckRecord, manufacturerInfo) == 176);
static_assert(offsetof(DiscoveryAckRecord, serialNumber) == 224);
static_assert(offsetof(DiscoveryAckRecord, userName) == 240);

// Status of a discovered camera (DiscoveryRecord::status).
constexpr uint8_t kCameraAvailable = 0;    // reachable and free
constexpr uint8_t kCameraNoAnswer = 1;     // the access probe got no valid answer
constexpr uint8_t kCameraOtherSubnet = 2;  // outside the adapter's subnet, not probed
constexpr uint8_t kCameraControlled = 3;   // another application has control (CCP reads 2)

// One discovered camera. Texts are copied from the acknowledge and
// zero-terminated only when shorter than their field.
struct DiscoveryRecord {
  uint32_t cameraIp;        // net
  char manufacturer[32];
  char model[32];
  char deviceVersion[32];
  uint32_t adapterIp;       // net: first address of the adapter that heard the camera
  uint32_t adapterMask;     // net
  uint8_t adapterMac[8];    // as the system lists it (GEVDiscovery_OLK only)
  uint8_t cameraMac[6];     // wire order
  uint8_t reserved122[2];
  uint32_t cameraMask;      // host order
  uint32_t cameraGateway;   // host order
  char adapterName[260];    // zero-terminated
  char serialNumber[16];
  char userName[16];
  uint8_t status;           // kCameraAvailable ... kCameraControlled
  uint8_t reserved425[3];
};
static_assert(sizeof(DiscoveryRecord) == 428);
static_assert(offsetof(DiscoveryRecord, manufacturer) == 4);
static_assert(offsetof(DiscoveryRecord, model) == 36);
static_assert(offsetof(DiscoveryRecord, deviceVersion) == 68);
static_assert(offsetof(DiscoveryRecord, adapterIp) == 100);
static_assert(offsetof(DiscoveryRecord, adapterMask) == 104);
static_assert(offsetof(DiscoveryRecord, adapterMac) == 108);
static_assert(offsetof(DiscoveryRecord, cameraMac) == 116);
static_assert(offsetof(DiscoveryRecord, cameraMask) == 124);
static_assert(offsetof(DiscoveryRecord, cameraGateway) == 128);
static_assert(offsetof(DiscoveryRecord, adapterName) == 132);
static_assert(offsetof(DiscoveryRecord, serialNumber) == 392);
static_assert(offsetof(DiscoveryRecord, userName) == 408);
static_assert(offsetof(DiscoveryRecord, status) == 424);

// Result block of GEVDiscovery. Only the first `count` records are written.
struct DiscoveryResult {
  uint8_t count;
  uint8_t reserved1[3];
  DiscoveryRecord records[kMaxDiscovered];
};
static_assert(sizeof(DiscoveryResult) == 13700);
static_assert(offsetof(DiscoveryResult, records) == 4);

// Result block of GEVDiscovery_OLK: entry n of both arrays is one camera.
// Only the first `count` entries are written.
struct DISCOVERY_OLK {
  uint8_t count;
  uint8_t reserved1[3];
  DiscoveryRecord records[kMaxDiscovered];
  DiscoveryAckRecord acks[kMaxDiscovered];
};
static_assert(sizeof(DISCOVERY_OLK) == 21892);
static_assert(offsetof(DISCOVERY_OLK, records) == 4);
static_assert(offsetof(DISCOVERY_OLK, acks) == 13700);

// Share of the whole discovery time elapsed, 0..100.
using DiscoveryProgressCallback = void (*)(uint32_t percent);

// ------------------------------------------------------------ message channel

// One GVCP EVENT or EVENTDATA as the message channel delivers it. It and the
// data live in the channel's receive buffer: valid only during the callback.
struct MessageChannelEvent {
  uint16_t eventId;
  uint16_t streamChannel;
  alignas(8) uint64_t blockId;    // 64-bit ids of an extended-id command, else the 16-bit id
  alignas(8) uint64_t timestamp;  // camera ticks
  const uint8_t* data;            // EVENTDATA: first byte of the event data; EVENT: null
  uint16_t dataLength;            // EVENT: 0
};
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(MessageChannelEvent) == 40);
static_assert(offsetof(MessageChannelEvent, dataLength) == 32);
#else
static_assert(sizeof(MessageChannelEvent) == 32);
static_assert(offsetof(MessageChannelEvent, dataLength) == 28);
#endif
static_assert(offsetof(MessageChannelEvent, blockId) == 8);
static_assert(offsetof(MessageChannelEvent, timestamp) == 16);
static_assert(offsetof(MessageChannelEvent, data) == 24);

// Called on the message-channel thread with the camera number (1..32), one
// event at a time, only in the process that opened the camera; the result
// is ignored.
using MessageChannelCallback = uint8_t (*)(uint8_t camera, const MessageChannelEvent* event);

// Information of a delivered image, host byte order. Padding describes the
// image as the camera sent it; the delivered image has none.
struct ImageInfo {
  uint64_t blockId;
  uint64_t timestamp;     // camera ticks
  uint32_t pixelFormat;   // GigE Vision pixel format
  uint32_t sizeX;
  uint32_t sizeY;
  uint32_t offsetX;
  uint32_t offsetY;
  uint16_t paddingX;
  uint16_t paddingY;
  uint32_t outstanding;   // packets still missing when it was handed over
  uint32_t reserved;
};
static_assert(sizeof(ImageInfo) == 48);
static_assert(offsetof(ImageInfo, timestamp) == 8);
static_assert(offsetof(ImageInfo, pixelFormat) == 16);
static_assert(offsetof(ImageInfo, sizeX) == 20);
static_assert(offsetof(ImageInfo, offsetY) == 32);
static_assert(offsetof(ImageInfo, paddingX) == 36);
static_assert(offsetof(ImageInfo, paddingY) == 38);
static_assert(offsetof(ImageInfo, outstanding) == 40);

// ------------------------------------------------------------ feature parameters
// Type, limits, increment, access mode, representation and flags of a
// feature; zeroed at the start of every call. Limits that the description
// does not give read as 0 and 4294967295 (integers) or -2^63 and +2^63
// (floats, whose integer forms are then -2^63).
struct FeatureParameter {
  uint8_t type;
  alignas(8) int64_t minimum;
  alignas(8) int64_t maximum;
  uint32_t onValue;   // 1 for a Boolean whose on and off values are both 0
  uint32_t offValue;
  uint16_t accessMode;      // "RO" 0x524F, "RW" 0x5257, "WO" 0x574F
  uint16_t representation;  // 0..5
  int32_t increment;
  uint32_t commandValue;
  uint32_t length;
  uint8_t enumEntryCount;  // implemented entries
  uint8_t visibility;
  alignas(8) double floatMinimum;
  alignas(8) double floatMaximum;
  alignas(8) double floatIncrement;
  uint8_t implemented;
  uint8_t available;
  uint8_t locked;
  uint8_t isSigned;
  int32_t address;
  uint8_t displayNotation;
  uint8_t displayPrecision;
};
static_assert(sizeof(FeatureParameter) == 96);
static_assert(offsetof(FeatureParameter, minimum) == 8 && offsetof(FeatureParameter, onValue) == 24 &&
              offsetof(FeatureParameter, increment) == 36 && offsetof(FeatureParameter, enumEntryCount) == 48 &&
              offsetof(FeatureParameter, floatMinimum) == 56 && offsetof(FeatureParameter, implemented) == 80 &&
              offsetof(FeatureParameter, address) == 84 && offsetof(FeatureParameter, displayPrecision) == 89);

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
// Loads the camera's GenICam description, builds its feature tree and sizes
// its image memory from "PayloadSize" (when the camera has a stream
// channel). The text comes from the file at path, or, without one, from the
// camera (its first URL register, the second when the first cannot be read:
// "local:" text in camera memory, zipped or not, or a "file:" path); it is
// validated against the GenApi schema of its schema version and run through
// PreProcess_1.xsl to PreProcess_4.xsl, all taken from the library's folder.
OLKTESSEL_API uint32_t GEVSetXmlFile(uint8_t camera, const char* path);
OLKTESSEL_API uint32_t GEVInitXml(uint8_t camera);
// The same for the maker's cameras: schema and style sheets from the install
// folder (registry value UninstallDir), an unpacked description only, taken
// from its first "<" (within the first 11 bytes). A payload size other than
// 0 sizes the image memory instead of "PayloadSize".
OLKTESSEL_API uint32_t GEVSetXmlFile_OLK(uint8_t camera, const char* path, uint32_t payloadSize);
OLKTESSEL_API uint32_t GEVInitXml_OLK(uint8_t camera, uint32_t payloadSize);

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
// ------------------------------------------------------------ feature parameters
// GEV_ERR_NO_FEATURE for a name that names none; the status of a reference
// that cannot be read; GEV_ERR_FORMULA when a limit's conversion fails.
OLKTESSEL_API uint32_t GEVGetFeatureParameter(uint8_t camera, const char* name, gev::FeatureParameter* record);
// 1 when the feature can be used now (available, not locked, not
// read-only; a category always), else 0; a name that names no feature
// gives 0 and leaves the output as it was.
OLKTESSEL_API uint32_t GEVGetFeatureEnableStatus(uint8_t camera, const char* name, uint8_t* enabled);
// The node's text: exactly length characters without terminator when it is
// longer, else the whole text and its terminator; GEV_ERR_NO_FEATURE for a
// name that names no node, GEV_ERR_NO_ENTRY when the node has no such text.
OLKTESSEL_API uint32_t GEVGetFeatureDisplayName(uint8_t camera, const char* name, char* buffer, uint32_t length);
OLKTESSEL_API uint32_t GEVGetFeatureTooltip(uint8_t camera, const char* name, char* buffer, uint32_t length);
OLKTESSEL_API uint32_t GEVGetFeatureUnit(uint8_t camera, const char* name, char* buffer, uint32_t length);
// Text of the index-th implemented entry (from 0), clipped to length
// characters and terminated (length + 1 bytes); nothing is copied when there
// are fewer entries.
OLKTESSEL_API uint32_t GEVGetFeatureEnumerationName(uint8_t camera, const char* name, uint8_t index, char* buffer,
                                                    uint32_t length);

// ------------------------------------------------------------ Ovrix functions
// Common settings over the named features of the standard feature names.
// The gain functions need "AutoGainControl" (else GEV_ERR_NO_AUTO_GAIN),
// the exposure functions "AutoExposureControl" (else
// GEV_ERR_NO_AUTO_EXPOSURE). Outputs are written as their reads succeed.
OLKTESSEL_API uint32_t OvrixGetVideoWindow(uint8_t camera, uint16_t* x, uint16_t* y, uint16_t* width,
                                           uint16_t* height);
// A width that is not a multiple of 4 gives 3 and writes nothing.
OLKTESSEL_API uint32_t OvrixSetVideoWindow(uint8_t camera, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
// Entry index of the lookup table: "LUTEntry" values pack k 8-bit entries,
// k the increment of "LUTIndex" (1 to 4; others give GEV_ERR_NOT_SUPPORTED).
OLKTESSEL_API uint32_t OvrixGetLut(uint8_t camera, uint16_t index, uint8_t* value);
OLKTESSEL_API uint32_t OvrixSetLut(uint8_t camera, uint16_t index, uint8_t value);
OLKTESSEL_API uint32_t OvrixGetGain(uint8_t camera, uint8_t* gain);
// The sets apply only the upper limit of the feature's parameter record.
OLKTESSEL_API uint32_t OvrixSetGain(uint8_t camera, uint8_t gain);
OLKTESSEL_API uint32_t OvrixGetExposureTime(uint8_t camera, uint32_t* time);
OLKTESSEL_API uint32_t OvrixSetExposureTime(uint8_t camera, uint32_t time);
OLKTESSEL_API uint32_t OvrixGetPixelFormat(uint8_t camera, uint32_t* format);
OLKTESSEL_API uint32_t OvrixGetMaxVideoWindow(uint8_t camera, uint16_t* width, uint16_t* height);
OLKTESSEL_API uint32_t OvrixGetGainMinMax(uint8_t camera, uint8_t* minimum, uint8_t* maximum);
OLKTESSEL_API uint32_t OvrixGetExposureTimeMinMax(uint8_t camera, uint32_t* minimum, uint32_t* maximum);
OLKTESSEL_API uint32_t OvrixSetGainAuto(uint8_t camera, uint8_t on);
OLKTESSEL_API uint32_t OvrixSetExposureTimeAuto(uint8_t camera, uint8_t on);
// The Camera Link serial port: "CLSerialBaudrate", "StatusCLSerial",
// "SendCLSerial" and "ReceiveCLSerial".
OLKTESSEL_API uint32_t OvrixInitClinkSerial(uint8_t camera, uint32_t baudRate);
// Bytes waiting, bits 16 to 23, then bits 3, 2, 1 and 0 of the status.
OLKTESSEL_API uint32_t OvrixGetClinkStatus(uint8_t camera, uint8_t* status);
// Byte by byte; GEV_ERR_SERIAL_SEND when a write fails or the status shows
// the transmit buffer full (bit 3) after a byte.
OLKTESSEL_API uint32_t OvrixSendClink(uint8_t camera, uint8_t count, const uint8_t* data);
// Up to count of the bytes waiting: four per read, most significant first,
// the last one to three from the low bytes of one more read (whose other
// bytes are lost when more were waiting); GEV_ERR_SERIAL_RECEIVE when a read
// fails.
OLKTESSEL_API uint32_t OvrixReceiveClink(uint8_t camera, uint8_t count, uint8_t* buffer, uint8_t* received);

// ------------------------------------------------------------ discovery and addresses
// Broadcasts a DISCOVERY from every adapter with an address and lists the
// cameras that answer within timeoutMs (0 = 2000) per adapter, probes each
// camera's control state and sorts the list. allSubnets: also cameras
// outside the adapter's subnet, which are asked to broadcast their answer.
// On failure the records found so far stay, neither probed nor sorted.
OLKTESSEL_API uint32_t GEVDiscovery(gev::DiscoveryResult* result, gev::DiscoveryProgressCallback progress,
                                    uint32_t timeoutMs, uint8_t allSubnets);
// The maker's variant: every camera once (with the first adapter that heard
// it), cameras of other subnets included, with the raw acknowledges.
OLKTESSEL_API uint32_t GEVDiscovery_OLK(gev::DISCOVERY_OLK* result, gev::DiscoveryProgressCallback progress,
                                        uint32_t timeoutMs, uint8_t allSubnets);
// Gives the camera with that MAC address (6 bytes, wire order) a temporary
// address (host order, as mask and gateway). Address 0 restarts the camera's
// IP configuration; it is sent once, without acknowledge.
OLKTESSEL_API uint32_t GEVForceIp(uint32_t ip, uint32_t mask, uint32_t gateway, const uint8_t* mac);
// The camera's persistent IP configuration (host order); dhcp 1 when DHCP is on.
OLKTESSEL_API uint32_t GEVGetNetConfig(uint8_t camera, uint8_t* dhcp, uint32_t* ip, uint32_t* mask,
                                       uint32_t* gateway);
// Changes it (dhcp 1: DHCP instead of the persistent address); closing the
// camera then restarts its IP configuration. Needs control access.
OLKTESSEL_API uint32_t GEVSetNetConfig(uint8_t camera, uint8_t dhcp, uint32_t ip, uint32_t mask,
                                       uint32_t gateway);

// ------------------------------------------------------------ heartbeat and connection
// 0 connected, 1 connection lost (retrying), 2 connection failed.
OLKTESSEL_API uint32_t GEVGetConnectionStatus(uint8_t camera, uint8_t* status);
// The camera's heartbeat timeout in ms (not the period).
OLKTESSEL_API uint32_t GEVGetHeartbeatRate(uint8_t camera, uint32_t* ms);
// Writes the camera's heartbeat timeout; the heartbeat period becomes a
// third of it, used after the current wait (_OLK: at once).
OLKTESSEL_API uint32_t GEVSetHeartbeatRate(uint8_t camera, uint32_t ms);
OLKTESSEL_API uint32_t GEVSetHeartbeatRate_OLK(uint8_t camera, uint32_t ms);
// Events of the camera go to callback (null: acknowledged, not delivered).
// GEV_ERR_NOT_SUPPORTED when the camera has no message channel with events.
OLKTESSEL_API uint32_t GEVSetMessageChannelCallback(uint8_t camera, gev::MessageChannelCallback callback);


// ------------------------------------------------------------ filter drivers
// Open the generic GigE Vision filter driver (GEVInitFilterDriver) or the
// maker's Gen2 driver (GEVInitFilterDriver_OLK) and bind it to the adapter
// named at open; the further arguments are not used. GEV_ERR_DRIVER_NOT_OPEN
// when it cannot be opened or bound (the stream then uses the socket).
OLKTESSEL_API uint32_t GEVInitFilterDriver(uint8_t camera, uint32_t unused1, uint32_t unused2,
                                           const char* unusedAdapterName);
OLKTESSEL_API uint32_t GEVInitFilterDriver_OLK(uint8_t camera, uint32_t unused1, uint32_t unused2);
OLKTESSEL_API uint32_t GEVCloseFilterDriver(uint8_t camera);
// Version of whichever driver the slot holds; both bytes 0 on failure.
OLKTESSEL_API uint32_t GEVGetFilterDriverVersion(uint8_t camera, uint8_t* major, uint8_t* minor,
                                                 uint32_t unused);
OLKTESSEL_API uint32_t GEVGetFilterDriverVersion_OLK(uint8_t camera, uint8_t* major, uint8_t* minor);

// ------------------------------------------------------------ images
// The next image, from the filter driver or the image ring, without line
// padding: into the image memory (GEVGetImage), a caller buffer of at least
// the payload size (GEVGetImageBuffer) or the image memory at an offset
// (grab_image, which also writes the payload size). The result is the
// image's status: 0, GEV_ERR_INCOMPLETE, GEV_ERR_GEOMETRY; GEV_ERR_TIMEOUT
// when none came within the image wait; GEV_ERR_MEMORY when the image memory
// cannot hold the image at that offset. info may be null.
OLKTESSEL_API uint32_t GEVGetImage(uint8_t camera, gev::ImageInfo* info);
OLKTESSEL_API uint32_t GEVGetImageBuffer(uint8_t camera, gev::ImageInfo* info, void* buffer);
OLKTESSEL_API uint32_t grab_image(uint8_t camera, uint32_t offset, uint32_t* size);
// Information of the last image (asked of the driver when it is in use).
OLKTESSEL_API uint32_t get_image_header(uint8_t camera, gev::ImageInfo* info);
// Frame rate over the current window of deliveries; 0 before the first.
OLKTESSEL_API uint32_t GEVGetImageFPS(uint8_t camera, double* fps);

// Ring slots for the next acquisition: 1..256 (default 4).
OLKTESSEL_API uint32_t GEVSetBufferCount(uint8_t camera, uint16_t count);
OLKTESSEL_API uint32_t GEVGetBufferCount(uint8_t camera, uint16_t* count);
// Caller-supplied slot memory: each call appends one buffer of at least the
// payload size and sets the slot count to the number of buffers; the ring of
// the next acquisition uses buffer i for slot i. Release forgets the list
// (the buffers stay the caller's; the slot count stays).
OLKTESSEL_API uint32_t GEVSetRingBuffer(uint8_t camera, uint32_t unused, void* buffer);
OLKTESSEL_API uint32_t GEVReleaseRingBuffer(uint8_t camera);
// Takes the next filled slot for the caller: its information and index; the
// image stays in the slot's memory, which the receiver leaves alone until
// GEVQueueRingBuffer gives the slot back. The result is the image's status
// (GEV_ERR_TIMEOUT when none came in time).
OLKTESSEL_API uint32_t GEVGetImageRingBuffer(uint8_t camera, gev::ImageInfo* info, uint8_t* index);
// GEV_STATUS_INVALID_PARAMETER for an index that is not a slot taken by
// GEVGetImageRingBuffer.
OLKTESSEL_API uint32_t GEVQueueRingBuffer(uint8_t camera, uint8_t index);

// ------------------------------------------------------------ stream channel
// Opens the stream socket (4 MiB receive buffer) on the adapter address (net,
// 0 = the one given at open) and data port (0 = any) and points the camera's
// stream channel 0 at it; group: multicast group (host order, 0 = unicast).
// Without control access the camera's own stream settings are taken.
OLKTESSEL_API uint32_t GEVOpenStreamChannel(uint8_t camera, uint32_t adapterIp, uint16_t dataPort, uint32_t group);
// Writes 0 to the camera's stream port and closes the socket.
OLKTESSEL_API uint32_t GEVCloseStreamChannel(uint8_t camera);
// Starts an acquisition from the camera's features (expectedFrames: 0
// continuous, 1 single, N multi, compared with the camera's mode), through
// the filter driver or the library's socket and receive thread, which fill
// the image ring.
OLKTESSEL_API uint32_t GEVAcquisitionStart(uint8_t camera, uint32_t expectedFrames);
// Stops it, frees the ring and logs the statistics.
OLKTESSEL_API uint32_t GEVAcquisitionStop(uint8_t camera);
// One PACKETRESEND for packets first..last of a block (the second argument
// is not used); GEV_ERR_SEND when it could not be sent.
OLKTESSEL_API uint32_t GEVPacketResend(uint8_t camera, uint16_t unused, uint64_t blockId, uint32_t first,
                                       uint32_t last);
// The packet-resend switch; GEV_ERR_NOT_SUPPORTED when the camera has no PACKETRESEND.
OLKTESSEL_API uint32_t GEVSetPacketResend(uint8_t camera, uint8_t on);
OLKTESSEL_API uint32_t GEVGetPacketResend(uint8_t camera, uint8_t* on);

// ------------------------------------------------------------ secure transfer and test packets
// Called on the receive thread: (camera, 0, packets per image) at its start,
// (camera, frames so far, packets per image) after each completed image.
namespace gev {
using SecureTransferCallback = void (*)(uint8_t camera, uint32_t value, uint32_t packets);
}
// Secure transfer: every image completed (its missing packets asked for one
// by one) before the next; on takes the stream off the filter driver. Both
// on and off switch packet resend on. For the next acquisition start.
OLKTESSEL_API uint32_t GEVSetSecureTransfer(uint8_t camera, uint8_t on, gev::SecureTransferCallback callback);
OLKTESSEL_API uint32_t GEVGetSecureTransfer(uint8_t camera, uint8_t* on);
// The receive threads drop packet `packet` of every block once and ask for
// it again (on = 0: off).
OLKTESSEL_API uint32_t GEVTestPacketResend(uint8_t camera, uint8_t on, uint16_t packet);
// Has the camera send one test packet of its packet size and checks it (the
// LFSR pattern when the camera has the generator); *payloadBytes receives its
// length less 8. GEV_ERR_TEST_PACKET when it does not arrive or its pattern
// is wrong.
OLKTESSEL_API uint32_t GEVTestPacket(uint8_t camera, uint32_t* payloadBytes);
// The largest packet size (multiple of 4, up to the adapter's MTU) whose test
// packet arrives; the camera keeps it. When none arrives
// (GEV_ERR_TEST_PACKET) or the search fails, the camera's previous packet
// size is written back.
OLKTESSEL_API uint32_t GEVTestFindMaxPacketSize(uint8_t camera, uint16_t* size);
// ------------------------------------------------------------ maker acquisition
// The maker's stream channel, as GEVOpenStreamChannel with the data port by
// pointer (0 = let the system choose; the port used comes back). The Gen1
// form does not write the camera's stream destination register.
OLKTESSEL_API uint32_t GEVOpenStreamChannel_OLKGen1(uint8_t camera, uint32_t adapterIp, uint16_t* dataPort,
                                                    uint32_t group);
OLKTESSEL_API uint32_t GEVOpenStreamChannel_OLKGen2(uint8_t camera, uint32_t adapterIp, uint16_t* dataPort,
                                                    uint32_t group);
OLKTESSEL_API uint32_t GEVCloseStreamChannel_OLK(uint8_t camera);
// Starts with the geometry as arguments (cameras whose device version reads
// "GigE Gen2 / USB 2.0"): payload = width x height x bytesPerPixel, packet
// payload = packetSize - 36; only "TLParamsLocked" is touched, the camera's
// transmission is the caller's. A packet delay above 20000 gives
// GEV_STATUS_INVALID_PARAMETER, as do a payload beyond 32 bits and a packet
// size without room for image bytes.
OLKTESSEL_API uint32_t GEVAcquisitionStart_OLKGen1(uint8_t camera, uint32_t frameLimit, uint32_t width,
                                                   uint32_t height, uint32_t bytesPerPixel, uint16_t packetSize,
                                                   uint32_t pixelFormat, uint32_t packetDelay,
                                                   uint16_t streamChannel);
OLKTESSEL_API uint32_t GEVAcquisitionStop_OLKGen1(uint8_t camera);
// Starts from the camera's features ("GigE Gen2 / USB 3.0"), executing
// "AcquisitionStart"; a packet delay above 20000 is reset to 4000.
OLKTESSEL_API uint32_t GEVAcquisitionStart_OLKGen2(uint8_t camera, uint32_t expectedFrames, uint16_t streamChannel);
OLKTESSEL_API uint32_t GEVAcquisitionStop_OLKGen2(uint8_t camera);
// The next image into the image memory (GEVGetPixelPtr, offset 0), without
// line padding; info may be null. The image's status: 0, GEV_ERR_INCOMPLETE,
// GEV_ERR_GEOMETRY; GEV_ERR_TIMEOUT when none came in time (info untouched);
// with the filter driver also GEV_ERR_RECEIVE for a refused request;
// GEV_ERR_MEMORY when the image memory cannot hold the payload.
OLKTESSEL_API uint32_t GEVGetImage_OLK(uint8_t camera, gev::ImageInfo* info);
// Images, image errors, resends and stream channel of the acquisition, from
// the filter driver when it is in use, else the receive thread's frames,
// missing frames and missing packets. GEV_ERR_INCOMPLETE when the driver
// reports a resend error, or when frames were lost.
OLKTESSEL_API uint32_t GEVGetStatusDriver_OLK(uint8_t camera, uint32_t* images, uint32_t* imageError,
                                              uint32_t* resends, uint16_t* streamChannel);
