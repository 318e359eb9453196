// The interface of the maker's first-generation filter driver "OLKGigEDrv":
// its control codes (device type 0x22, buffered, any access) and the records
// they carry. Like filter_driver_records.h this is the platform's interface,
// which the library calls through os/devio.h and the stand-in of drivers/
// answers; os implements none of it.
//
// Records are little-endian and packed. Camera and adapter addresses are in
// host order (first octet in bits 24..31). Address fields are 64-bit in the
// registration and its answer in both widths; the image information carries
// the image address in a pointer-sized field, so it is 60 bytes in a 64-bit
// process and 56 in a 32-bit one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os::gen1_driver {

constexpr uint32_t Code(uint32_t function) { return (0x22u << 16) | (function << 2); }

constexpr uint32_t kIoctlInitDevice = Code(0x80B);      // RegistrationRecord in, RegistrationAnswer out
constexpr uint32_t kIoctlExitDevice = Code(0x80C);      // u32 camera address in
constexpr uint32_t kIoctlGetImageInfo = Code(0x80D);    // u32 camera address in, ImageInfoRecord out
constexpr uint32_t kIoctlPopImage = Code(0x80E);        // PopRecord in
constexpr uint32_t kIoctlSetStreamPort = Code(0x812);   // u32 UDP port in
constexpr uint32_t kIoctlCancelImage = Code(0x813);     // CancelRecord in
constexpr uint32_t kIoctlSetProto = Code(0x814);        // ProtoSetRecord in (and out, not read)
constexpr uint32_t kIoctlGetProto = Code(0x815);        // 8 or 400 bytes in; ProtoState (+ text) out
constexpr uint32_t kIoctlLostPackets = Code(0x816);     // LostRequest in; LostSummary or the packet map out
constexpr uint32_t kIoctlSetMaxSpeed = Code(0x817);     // MaxSpeedRecord in
constexpr uint32_t kIoctlGetNumOpens = Code(0x818);     // u32 count out
constexpr uint32_t kIoctlGetCurBlockId = Code(0x819);   // u32 camera address in, u16 block id out

constexpr uint32_t kMaxFrames = 3;
constexpr uint32_t kMaxImageSize = 66999999;
constexpr uint32_t kProtoRecordSize = 400;
constexpr uint32_t kLostSelectSummary = 1;
constexpr uint32_t kLostSelectMap = 2;

// The five events the driver raises, in the order of their slots.
enum EventSlot : uint32_t { kSlotComplete, kSlotNew, kSlotFailedDrv, kSlotLost, kSlotMaxSpeed, kEventSlots };

#pragma pack(push, 1)
struct RegistrationRecord {
  uint32_t cameraIp;
  uint32_t adapterIp;
  uint32_t framesCount;  // 1..3
  uint32_t maxImgSize;   // bytes per frame buffer, 1..66,999,999
  uint32_t halfImageTimeoutMs;
  uint8_t cameraMac[6];   // first octet first
  uint8_t adapterMac[6];
  uint64_t eventSlots[kEventSlots];  // addresses of 8-byte slots that hold the event handles
  uint32_t maxSpeedPercent;
};

struct RegistrationAnswer {
  uint64_t frames[kMaxFrames];  // frame buffer addresses in the caller's process
};

struct ImageInfoRecord {
  uint32_t infoId;  // given back with kIoctlPopImage
  uint32_t blockId;
  uintptr_t data;   // the frame buffer that holds the image
  uint32_t pixelFormat;
  uint32_t imageSize;
  uint8_t reserved[12];
  uint32_t width;
  uint32_t height;
  uint8_t reserved2[16];
};

struct PopRecord {
  uint32_t cameraIp;
  uint32_t infoId;
};

struct CancelRecord {
  uint32_t cameraIp;
  uint8_t phase;  // 1 or 0
  uint8_t reserved[3];
};

struct ProtoSetRecord {
  uint32_t mask;
  uint32_t length;
  uint8_t reserved[kProtoRecordSize - 8];
};

struct ProtoState {
  uint32_t length;  // bytes of trace text
  uint32_t mask;
};

struct LostRequest {
  uint32_t cameraIp;
  uint32_t selector;  // kLostSelectSummary or kLostSelectMap
};

// The packet map that follows has one byte per id first..last: 0 missing, 1 received.
struct LostSummary {
  uint32_t firstId;
  uint32_t lastId;
  uint32_t missing;
  uint32_t reserved;
  uint16_t blockId;
  uint16_t reserved2;
};

struct MaxSpeedRecord {
  uint32_t cameraIp;
  uint32_t percent;
};
#pragma pack(pop)

static_assert(sizeof(RegistrationRecord) == 76);
static_assert(offsetof(RegistrationRecord, framesCount) == 8 && offsetof(RegistrationRecord, maxImgSize) == 12);
static_assert(offsetof(RegistrationRecord, halfImageTimeoutMs) == 16 && offsetof(RegistrationRecord, cameraMac) == 20);
static_assert(offsetof(RegistrationRecord, adapterMac) == 26 && offsetof(RegistrationRecord, eventSlots) == 32);
static_assert(offsetof(RegistrationRecord, maxSpeedPercent) == 72);
static_assert(sizeof(RegistrationAnswer) == 24);
static_assert(sizeof(ImageInfoRecord) == (sizeof(void*) == 8 ? 60 : 56));
static_assert(offsetof(ImageInfoRecord, blockId) == 4 && offsetof(ImageInfoRecord, data) == 8);
static_assert(offsetof(ImageInfoRecord, pixelFormat) == 8 + sizeof(void*));
static_assert(offsetof(ImageInfoRecord, imageSize) == 12 + sizeof(void*));
static_assert(offsetof(ImageInfoRecord, width) == 28 + sizeof(void*));
static_assert(offsetof(ImageInfoRecord, height) == 32 + sizeof(void*));
static_assert(sizeof(PopRecord) == 8 && sizeof(CancelRecord) == 8 && offsetof(CancelRecord, phase) == 4);
static_assert(sizeof(ProtoSetRecord) == kProtoRecordSize && sizeof(ProtoState) == 8);
static_assert(sizeof(LostRequest) == 8 && sizeof(MaxSpeedRecord) == 8);
static_assert(sizeof(LostSummary) == 20 && offsetof(LostSummary, blockId) == 16);

}  // namespace os::gen1_driver
