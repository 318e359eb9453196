// The storage commands that only report or keep a value: the camera RAM and
// page size, the four segment sizes (a quarter of the RAM each at power-up),
// the memory compression mode (where the description announces it) and the
// images a segment holds at most.
#include "sim/wire.h"
#include "stored_commands.h"

namespace sim {

namespace {

constexpr uint32_t kExtCapsCompression = 0x200;

void RamSize(const TelegramSettings& s, uint8_t* value) {
  wire::PutLe32(value, s.profile.ramSize);
  wire::PutLe16(value + 4, s.profile.pageSize);
}

void SegmentSizes(const TelegramSettings& s, uint8_t* value) {
  for (int i = 0; i < 4; ++i) wire::PutLe32(value + 4 * i, s.profile.ramSize / 4);
}

void SegmentCapacity(const TelegramSettings& s, uint8_t* value) { wire::PutLe32(value, s.segmentCapacity); }

bool HasCompression(const DescriptionProfile& p) { return (p.extCaps & kExtCapsCompression) != 0; }

constexpr StoredCommand kStorage[] = {
    {.get = 0x0113, .getName = "GET_CAMERA_RAM_SIZE", .size = 6, .powerUp = RamSize},
    {.get = 0x0213,
     .set = 0x0313,
     .getName = "GET_CAMERA_RAM_SEGMENT_SIZE",
     .setName = "SET_CAMERA_RAM_SEGMENT_SIZE",
     .size = 16,
     .powerUp = SegmentSizes},
    {.get = 0x0713,
     .set = 0x0813,
     .getName = "GET_MEMORY_COMPRESSION_MODE",
     .setName = "SET_MEMORY_COMPRESSION_MODE",
     .size = 34,
     .present = HasCompression},
    {.get = 0x0913, .getName = "GET_MAX_NUMBER_OF_IMAGES_IN_SEGMENT", .size = 4, .powerUp = SegmentCapacity},
};

}  // namespace

std::span<const StoredCommand> StorageCommands() { return kStorage; }

}  // namespace sim
